// The hash table, the interning list with its use counts, number formats, the default tables and the
// preparation of the tables for a save.
#include <gtest/gtest.h>

#include <string>

#include "xls/XLSHash.h"
#include "xls/XLSNumFormats.h"
#include "xls/XLSStyles.h"

using namespace plova::xls;

namespace {

TXLSStyleBorderLine line(std::uint8_t style, std::uint32_t color) {
  TXLSStyleBorderLine l;
  l.LineStyle = style;
  l.Color = TXLSStyleColor::Indexed(color);
  return l;
}

TEST(Hashtable, DoublesAndStillFindsEveryKey) {
  THashtableInteger table(true);
  EXPECT_EQ(table.BucketCount(), 8u);
  for (int i = 0; i < 40; ++i) EXPECT_TRUE(table.Put(line(1, 8 + i).Clone().release(), i));
  EXPECT_EQ(table.BucketCount(), 64u);  // doubled each time the entries outnumbered the buckets
  for (int i = 0; i < 40; ++i) EXPECT_EQ(table.Get(line(1, 8 + i)), i);
  // a duplicate is refused (and freed: the table owns its keys) and keeps the first mapping
  EXPECT_FALSE(table.Put(line(1, 8).Clone().release(), 99));
  EXPECT_EQ(table.Get(line(1, 8)), 0);
  // lines without a style are equal whatever their colour
  EXPECT_TRUE(table.Put(line(0, 10).Clone().release(), 50));
  EXPECT_EQ(table.Get(line(0, 20)), 50);
  EXPECT_EQ(table.Get(line(2, 8)), -1);
}

// The fill table: FixedCount 2, DefaultKey pattern 0.
class InterningList : public testing::Test {
protected:
  TXLSColorManager palette;
  TXLSStyleFills fills{palette};

  void SetUp() override {
    fills.SetAt(0, fills.DefaultKey().Clone());
    auto gray = fills.DefaultKey().Clone();
    static_cast<TXLSStyleFill&>(*gray).Pattern = 17;
    fills.SetAt(1, std::move(gray));
  }
  static std::unique_ptr<THashtableKey> solid(std::uint32_t color) {
    auto f = std::make_unique<TXLSStyleFill>();
    f->Pattern = 1;
    f->ForeColor = TXLSStyleColor::Indexed(color);
    return f;
  }
};

TEST_F(InterningList, PutSharesEqualValuesAndMovesOneUse) {
  const std::int32_t red = fills.Put(0, solid(10));
  EXPECT_EQ(red, 2);
  EXPECT_EQ(fills.UseCount(red), 1);
  EXPECT_EQ(fills.UsedCount(), 1);

  // the same value again, derived from the fixed entry 0: same index, one more use
  EXPECT_EQ(fills.Put(0, solid(10)), red);
  EXPECT_EQ(fills.UseCount(red), 2);

  // deriving from red a value that red already has returns red and moves nothing
  EXPECT_EQ(fills.Put(red, solid(10)), red);
  EXPECT_EQ(fills.UseCount(red), 2);

  // a new value derived from red: appended with one use, red loses one
  const std::int32_t green = fills.Put(red, solid(11));
  EXPECT_EQ(green, 3);
  EXPECT_EQ(fills.UseCount(green), 1);
  EXPECT_EQ(fills.UseCount(red), 1);

  // moving red's last use onto green leaves red unused
  EXPECT_EQ(fills.Put(red, *solid(11)), green);
  EXPECT_EQ(fills.UseCount(red), 0);
  EXPECT_FALSE(fills.IsUsed(red));
  EXPECT_EQ(fills.UsedCount(), 1);
  EXPECT_EQ(fills.Count(), 4);
}

TEST_F(InterningList, UseCountsNeverCountFixedEntriesNorGoBelowZero) {
  const std::int32_t red = fills.Put(-1, solid(10));
  fills.AddRef(red);
  fills.AddRef(0);
  EXPECT_EQ(fills.UseCount(0), 0);
  EXPECT_TRUE(fills.IsUsed(0));  // fixed entries always count as used
  EXPECT_TRUE(fills.IsUsed(1));
  fills.Release(red);
  fills.Release(red);
  fills.Release(red);
  EXPECT_EQ(fills.UseCount(red), 0);
  EXPECT_EQ(fills.UsedCount(), 0);
  fills.MoveRef(red, red + 100);  // outside the list: nothing to count
  EXPECT_EQ(fills.UseCount(red), 0);
  fills.AddRef(red);
  fills.ResetRefs();
  EXPECT_FALSE(fills.IsUsed(red));
  EXPECT_FALSE(fills.IsUsed(-1));
  EXPECT_FALSE(fills.IsUsed(fills.Count()));
}

TEST_F(InterningList, GetOutsideTheListAnswersTheDefaultKey) {
  EXPECT_EQ(&fills.Get(-1), &fills.DefaultKey());
  EXPECT_EQ(&fills.Get(fills.Count()), &fills.DefaultKey());
  EXPECT_EQ(static_cast<const TXLSStyleFill&>(fills.Get(1)).Pattern, 17);
}

// ---- number formats ----

struct FormatCase {
  const char* text;
  std::int32_t index;
  bool date;
};

class NumberFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(NumberFormats, MapTextToIndexAndDateFlag) {
  TXLSNumFormatList formats(u"dd/mm/yyyy", u"hh:nn AMPM");
  std::u16string text;
  for (const char* p = GetParam().text; *p; ++p) text += static_cast<char16_t>(*p);
  EXPECT_EQ(formats.IndexOf(text), GetParam().index);
  EXPECT_EQ(formats.IsDateFormat(GetParam().index), GetParam().date);
  EXPECT_EQ(formats.Text(GetParam().index), text);
  EXPECT_EQ(formats.IndexOf(text), GetParam().index);  // asking again adds nothing
  EXPECT_EQ(formats.NextFreeIndex(), GetParam().index >= 164 ? GetParam().index + 1 : 164);
}

INSTANTIATE_TEST_SUITE_P(Formats, NumberFormats,
                         testing::Values(FormatCase{"dd/mm/yyyy", 164, true},
                                         FormatCase{"General", 0, false},
                                         FormatCase{"general", 164, false},  // exact, case-sensitive
                                         FormatCase{"#,##0.00", 4, false},
                                         FormatCase{"\"$\"#,##0_);(\"$\"#,##0)", 5, false},
                                         FormatCase{"DD/MM/YYYY", 14, true},
                                         FormatCase{"DD/MM/YYYY hh:nn AM/PM", 22, true},
                                         FormatCase{"mm:ss", 45, true},
                                         FormatCase{"#,##0.000", 164, false},
                                         FormatCase{"[$-409]h:mm:ss", 164, true},
                                         FormatCase{"0.0 \"kg\"", 164, false},
                                         FormatCase{"yy", 164, true},
                                         FormatCase{"d/m/y", 164, false}));  // only doubled letters count

TEST(NumberFormatList, OwnFormatsGetConsecutiveIndicesAndBuiltinsComeFromThePatterns) {
  TXLSNumFormatList formats(u"d.M.yyyy", u"H:mm");
  EXPECT_EQ(formats.BuiltinText(14), u"D.M.YYYY");
  EXPECT_EQ(formats.BuiltinText(22), u"D.M.YYYY H:mm");
  EXPECT_EQ(formats.IndexOf(u"0.000"), 164);
  EXPECT_EQ(formats.IndexOf(u"hh:mm"), 165);
  EXPECT_TRUE(formats.IsDateFormat(165));
  EXPECT_FALSE(formats.IsDateFormat(164));
  EXPECT_EQ(formats.Find(u"0.0000"), -1);
  EXPECT_EQ(formats.NextFreeIndex(), 166);
  EXPECT_EQ(formats.Text(23), u"");   // no built-in text there
  EXPECT_EQ(formats.Text(300), u"");
  EXPECT_TRUE(formats.OwnText(2).empty());
  EXPECT_EQ(formats.OwnText(164), u"0.000");
}

// ---- defaults ----

class DefaultTables : public testing::Test {
protected:
  TXLSColorManager palette;
  TXLSStyleXFs xfs{palette, std::make_unique<TXLSNumFormatList>(u"dd/mm/yyyy", u"h:mm AMPM")};
};

TEST_F(DefaultTables, HoldTheDefaultFontsBordersFillsFormatsAndStyles) {
  EXPECT_EQ(xfs.Count(), 21);
  EXPECT_EQ(xfs.FixedCount(), 21);
  ASSERT_EQ(xfs.Fonts().Count(), 4);
  EXPECT_EQ(xfs.Fonts().FixedCount(), 4);
  for (int i = 0; i < 4; ++i) {
    const TXLSStyleFont& f = xfs.Fonts().Font(i);
    EXPECT_EQ(f.Name, u"Arial");
    EXPECT_EQ(f.Height, 200);
    EXPECT_EQ(f.Color, TXLSStyleColor::Indexed(0x7FFF));
  }
  EXPECT_EQ(xfs.Borders().Count(), 1);
  EXPECT_EQ(xfs.Borders().FixedCount(), 0);
  ASSERT_EQ(xfs.Fills().Count(), 2);
  EXPECT_EQ(xfs.Fills().Fill(0).Pattern, 0);
  EXPECT_EQ(xfs.Fills().Fill(1).Pattern, 17);
  EXPECT_EQ(xfs.Fills().Fill(1).BackColor, TXLSStyleColor::Indexed(65));
  EXPECT_EQ(xfs.Fills().Fill(1).ForeColor, TXLSStyleColor::Indexed(64));
  for (int i = 5; i <= 8; ++i) EXPECT_EQ(xfs.NumFormats().OwnText(i), xfs.NumFormats().BuiltinText(i)) << i;
  EXPECT_TRUE(xfs.NumFormats().OwnText(4).empty());
  EXPECT_EQ(xfs.NumFormats().NextFreeIndex(), 164);

  const std::pair<int, int> styles[] = {{3, 19}, {4, 16}, {6, 20}, {7, 17}, {5, 18}, {0, 0}};
  ASSERT_EQ(xfs.Styles().Count(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(xfs.Styles().Item(i).BuiltinId, styles[i].first);
    EXPECT_EQ(xfs.Styles().Item(i).XFIndex, styles[i].second);
    EXPECT_EQ(xfs.Styles().Item(i).Level, -1);
    EXPECT_FALSE(xfs.Styles().Item(i).User);
  }
}

struct XFRow {
  int first, last;
  int parent, font, format;
  int used;
  int protection;
};

TEST_F(DefaultTables, HoldTheTwentyOneDefaultXFs) {
  const XFRow rows[] = {{0, 0, -1, 0, 0, 0x00, 5},   {1, 2, -1, 1, 0, 0xF4, 5},   {3, 4, -1, 2, 0, 0xF4, 5},
                        {5, 14, -1, 0, 0, 0xF4, 5},  {15, 15, 0, 0, 0, 0x00, 1},  {16, 16, -1, 1, 44, 0x3E, 5},
                        {17, 17, -1, 1, 42, 0x3E, 5}, {18, 18, -1, 1, 9, 0x3E, 5}, {19, 19, -1, 1, 43, 0x3E, 5},
                        {20, 20, -1, 1, 41, 0x3E, 5}};
  for (const XFRow& r : rows) {
    for (int i = r.first; i <= r.last; ++i) {
      const TXLSStyleXF& x = xfs.XF(i);
      EXPECT_EQ(x.ParentXF, r.parent) << i;
      EXPECT_EQ(x.FontIndex, r.font) << i;
      EXPECT_EQ(x.FormatIndex, r.format) << i;
      EXPECT_EQ(x.UsedAttributes, r.used) << i;
      EXPECT_EQ(x.Protection, r.protection) << i;
      EXPECT_EQ(x.BorderIndex, 0) << i;
      EXPECT_EQ(x.FillIndex, 0) << i;
      EXPECT_EQ(x.VerticalAlignment, 2) << i;
      EXPECT_EQ(x.HorizontalAlignment + x.WrapText + x.Rotation + x.IndentLevel + x.ShrinkToFit + x.ReadingOrder, 0)
          << i;
    }
  }
  // XF 0 stands for the default cell format 15 in every operation
  EXPECT_EQ(xfs.GetFontIndex(0), xfs.GetFontIndex(15));
  EXPECT_TRUE(xfs.GetLocked(0));
}

// ---- save preparation ----

TEST_F(DefaultTables, PrepareForSaveOfANewWorkbookWritesTheDefaults) {
  xfs.PrepareForSave(0x0600);
  EXPECT_EQ(xfs.Fonts().ReferredCount(), 4);
  EXPECT_EQ(xfs.Borders().ReferredCount(), 1);
  EXPECT_EQ(xfs.Fills().ReferredCount(), 2);
  EXPECT_EQ(xfs.ReferredCount(), 21);
  for (int i = 0; i < 21; ++i) EXPECT_EQ(xfs.WrittenNumber(i), i + 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(xfs.Fonts().WrittenFontIndex(i), i);
  EXPECT_EQ(xfs.TargetVersion(), 0);
}

TEST_F(DefaultTables, PrepareForSaveSkipsUnusedEntriesAndSkipsFontIndexFour) {
  const std::int32_t bold = xfs.SetFontBold(0, true);           // cell takes the bold XF
  const std::int32_t italic = xfs.SetFontItalic(0, true);       // this one is given up again
  xfs.Release(italic);
  xfs.PrepareForSave(0x0600);
  EXPECT_EQ(xfs.Fonts().ReferredCount(), 5);
  EXPECT_EQ(xfs.Fonts().WrittenFontIndex(xfs.XF(bold).FontIndex), 5);
  EXPECT_EQ(xfs.Fonts().WrittenNumber(xfs.XF(italic).FontIndex), 0);
  EXPECT_EQ(xfs.ReferredCount(), 22);
  EXPECT_EQ(xfs.WrittenNumber(bold), 22);
  EXPECT_EQ(xfs.WrittenNumber(italic), 0);
}

TEST_F(DefaultTables, PrepareForSaveWritesColoursThatMeetInOnePaletteSlotOnce) {
  // FF0000 and FE0000 differ as stored colours but both become palette colour 10
  const std::int32_t a = xfs.SetFontColor(0, 0x0000FF);
  const std::int32_t b = xfs.SetFontColor(0, 0x0000FE);
  ASSERT_NE(a, b);
  ASSERT_NE(xfs.XF(a).FontIndex, xfs.XF(b).FontIndex);
  for (int pass = 0; pass < 2; ++pass) {  // saving twice gives the same layout
    xfs.PrepareForSave(0x0600);
    EXPECT_EQ(xfs.Fonts().ReferredCount(), 5);
    EXPECT_EQ(xfs.Fonts().WrittenNumber(xfs.XF(a).FontIndex), xfs.Fonts().WrittenNumber(xfs.XF(b).FontIndex));
    EXPECT_EQ(xfs.ReferredCount(), 22);
    EXPECT_EQ(xfs.WrittenNumber(a), 22);
    EXPECT_EQ(xfs.WrittenNumber(b), 22);
  }
}

}  // namespace
