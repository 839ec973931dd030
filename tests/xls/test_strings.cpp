// The in-memory side of the shared string table: references, reuse of freed indexes, the hash, numbering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xls/XLSStringTable.h"

using namespace plova::xls;

namespace {

std::u16string text(int i) {
  std::u16string s = u"text ";
  for (char c : std::to_string(i)) s += static_cast<char16_t>(c);
  return s;
}

std::vector<std::u16string> inSSTOrder(const TXLSStringTable& t) {
  std::vector<std::u16string> out;
  t.ForEachInSSTOrder([&](const std::u16string& s) { out.push_back(s); });
  return out;
}

TEST(StringTable, SameTextSharesOneEntryAndCountsReferences) {
  TXLSStringTable t;
  const std::int32_t a = t.AddString(u"Sales");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(t.AddString(u"Sales"), a);
  EXPECT_EQ(t.AddString(u"Sales"), a);
  EXPECT_EQ(t.RefCount(a), 3);
  EXPECT_EQ(t.TotalReferences(), 3u);
  EXPECT_EQ(t.UniqueCount(), 1u);
  // texts that differ only in letter case are different entries
  EXPECT_EQ(t.AddString(u"sales"), 2);
  EXPECT_EQ(t.UniqueCount(), 2u);

  t.ReleaseString(a);
  EXPECT_EQ(t.RefCount(a), 2);
  EXPECT_EQ(t.GetString(a), u"Sales");
  EXPECT_EQ(t.TotalReferences(), 3u);
}

TEST(StringTable, TextsWithEqualHashValuesStayApart) {
  // "Aa" and "B@" share the hash value: 65 * 33 + 97 == 66 * 33 + 64
  ASSERT_EQ(TXLSStringTable::HashOf(u"Aa"), TXLSStringTable::HashOf(u"B@"));
  EXPECT_EQ(TXLSStringTable::HashOf(u"AB"), 2280u);  // 65 * 33 + 66 = 2211, plus 2211 >> 5
  TXLSStringTable t;
  const std::int32_t a = t.AddString(u"Aa");
  const std::int32_t b = t.AddString(u"B@");
  EXPECT_NE(a, b);
  EXPECT_EQ(t.AddString(u"B@"), b);
  t.ReleaseString(a);
  EXPECT_EQ(t.AddString(u"B@"), b);  // still found after its neighbour left the chain
  EXPECT_EQ(t.RefCount(b), 3);
}

TEST(StringTable, FreedIndexesAreReusedMostRecentFirst) {
  TXLSStringTable t;
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(t.AddString(text(i)), i);
  t.ReleaseString(2);
  t.ReleaseString(4);
  EXPECT_EQ(t.FreeCount(), 2);
  EXPECT_EQ(t.GetString(2), u"");
  EXPECT_EQ(t.UniqueCount(), 3u);
  EXPECT_EQ(t.EntryCount(), 5);
  EXPECT_EQ(t.AddString(u"new"), 4);
  EXPECT_EQ(t.AddString(u"newer"), 2);
  EXPECT_EQ(t.AddString(u"newest"), 6);
  // the last index is not put on the stack: the entry count shrinks instead
  t.ReleaseString(6);
  EXPECT_EQ(t.EntryCount(), 5);
  EXPECT_EQ(t.FreeCount(), 0);
  EXPECT_EQ(t.AddString(text(2)), 6);  // a released text is a new text
}

TEST(StringTable, ReleasingAFreeEntryAgainChangesNothing) {
  TXLSStringTable t;
  t.AddString(u"a");
  t.AddString(u"b");
  t.AddString(u"c");
  t.ReleaseString(2);
  t.ReleaseString(2);  // already free: must not free the index twice
  EXPECT_EQ(t.TotalReferences(), 2u);
  EXPECT_EQ(t.UniqueCount(), 2u);
  EXPECT_EQ(t.FreeCount(), 1);
  EXPECT_EQ(t.AddString(u"x"), 2);
  EXPECT_EQ(t.AddString(u"y"), 4);
  for (std::int32_t bad : {0, -1, 5, 1000}) t.ReleaseString(bad);
  EXPECT_EQ(t.TotalReferences(), 4u);
}

TEST(StringTable, ReplaceStringMovesAReference) {
  TXLSStringTable t;
  const std::int32_t a = t.AddString(u"a");
  const std::int32_t b = t.AddString(u"b");
  t.ReplaceString(a, b);
  EXPECT_EQ(t.RefCount(a), 0);
  EXPECT_EQ(t.RefCount(b), 2);
  EXPECT_EQ(t.TotalReferences(), 2u);
  EXPECT_EQ(t.UniqueCount(), 1u);
  // replacing an index by itself keeps the entry and its text
  t.ReplaceString(b, b);
  EXPECT_EQ(t.RefCount(b), 2);
  t.ReleaseString(b);
  t.ReplaceString(b, b);
  EXPECT_EQ(t.GetString(b), u"b");
  EXPECT_EQ(t.RefCount(b), 1);
  // no old text: only the new one gains; no new text: only the old one loses
  t.ReplaceString(0, b);
  EXPECT_EQ(t.RefCount(b), 2);
  t.ReplaceString(b, 0);
  EXPECT_EQ(t.RefCount(b), 1);
  // a free or unknown new index gains nothing
  t.ReplaceString(0, a);
  t.ReplaceString(0, 99);
  EXPECT_EQ(t.RefCount(a), 0);
  EXPECT_EQ(t.TotalReferences(), 1u);
  EXPECT_EQ(t.UniqueCount(), 1u);
}

TEST(StringTable, HashDoublesAndKeepsEveryTextFindable) {
  TXLSStringTable t;
  EXPECT_EQ(t.BucketCount(), 8u);
  for (int i = 1; i <= 9; ++i) t.AddString(text(i));
  EXPECT_EQ(t.BucketCount(), 16u);  // the ninth text found 8 entries in 8 buckets
  for (int i = 10; i <= 1000; ++i) t.AddString(text(i));
  EXPECT_EQ(t.BucketCount(), 1024u);
  for (int i = 1; i <= 1000; ++i) ASSERT_EQ(t.AddString(text(i)), i);
  EXPECT_EQ(t.UniqueCount(), 1000u);
  EXPECT_EQ(t.TotalReferences(), 2000u);
}

TEST(StringTable, BlocksGrowByHundredAndTrailingOnesAreFreed) {
  TXLSStringTable t;
  for (int i = 1; i <= 250; ++i) t.AddString(text(i));
  EXPECT_EQ(t.AllocatedCount(), 300);
  for (int i = 250; i >= 51; --i) t.ReleaseString(i);
  EXPECT_EQ(t.EntryCount(), 50);
  EXPECT_LT(t.AllocatedCount(), 50 + 150);
  EXPECT_GE(t.AllocatedCount(), 50);
  EXPECT_EQ(t.GetString(50), text(50));
  EXPECT_EQ(t.AddString(u"again"), 51);
}

TEST(StringTable, NumberStringsFollowsEntryIndexOrder) {
  TXLSStringTable t;
  t.AddString(u"a");
  t.AddString(u"b");
  t.AddString(u"c");
  t.ReleaseString(2);
  t.NumberStrings();
  EXPECT_EQ(t.GetSSTIndex(1), 0);
  EXPECT_EQ(t.GetSSTIndex(2), -1);
  EXPECT_EQ(t.GetSSTIndex(3), 1);
  EXPECT_EQ(inSSTOrder(t), (std::vector<std::u16string>{u"a", u"c"}));

  t.AddString(u"d");  // takes index 2, so it comes before c
  t.NumberStrings();
  EXPECT_EQ(t.GetSSTIndex(2), 1);
  EXPECT_EQ(t.GetSSTIndex(3), 2);
  EXPECT_EQ(inSSTOrder(t), (std::vector<std::u16string>{u"a", u"d", u"c"}));
  EXPECT_EQ(t.GetSSTIndex(0), -1);
  EXPECT_EQ(t.GetSSTIndex(4), -1);
  EXPECT_EQ(t.GetString(4), u"");
}

}  // namespace
