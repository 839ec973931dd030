// SST, CONTINUE and EXTSST as written: the split rules on the bytes, and an independent decoder that reads
// the texts back the way a BIFF8 reader does.

#include "xls/XLSSSTWriter.h"
#include "xls/XLSStringTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace plova::xls;

namespace {

constexpr int64_t kStart = 1000; // stream position of the SST record in these tests

struct Record {
    uint16_t number;
    std::vector<uint8_t> data;
    int64_t position; // absolute position of the header
};

std::vector<Record> records(const std::vector<uint8_t>& bytes)
{
    std::vector<Record> out;
    std::size_t at = 0;
    while (at + 4 <= bytes.size()) {
        const uint16_t number = uint16_t(bytes[at] | bytes[at + 1] << 8);
        const std::size_t len = std::size_t(bytes[at + 2] | bytes[at + 3] << 8);
        EXPECT_LE(at + 4 + len, bytes.size());
        out.push_back({number, {bytes.begin() + at + 4, bytes.begin() + at + 4 + len}, kStart + int64_t(at)});
        at += 4 + len;
    }
    EXPECT_EQ(at, bytes.size());
    return out;
}

uint16_t u16(const std::vector<uint8_t>& d, std::size_t at) { return uint16_t(d.at(at) | d.at(at + 1) << 8); }
uint32_t u32(const std::vector<uint8_t>& d, std::size_t at) { return u16(d, at) | uint32_t(u16(d, at + 2)) << 16; }

struct Decoded {
    uint32_t total = 0, unique = 0;
    std::vector<std::u16string> texts;
    std::vector<int64_t> textPositions;  // absolute position of each text's character count
    std::vector<uint16_t> textOffsets;   // offset of that count from its record's header
    std::vector<std::size_t> pieceStartsWithOption; // for every continued piece, the byte found there
    std::vector<std::pair<uint32_t, uint16_t>> extsst;
    uint16_t bucketSize = 0;
};

// Reads SST + CONTINUE the way BIFF8 readers do (a continued text starts with a fresh option byte), then the
// EXTSST record and its CONTINUEs.
Decoded decode(const std::vector<Record>& recs)
{
    Decoded d;
    std::size_t r = 0;
    EXPECT_EQ(recs.at(0).number, kXLSRecordSST);
    d.total = u32(recs[0].data, 0);
    d.unique = u32(recs[0].data, 4);
    std::size_t at = 8;
    for (uint32_t i = 0; i < d.unique; ++i) {
        if (at >= recs[r].data.size()) {
            ++r;
            EXPECT_EQ(recs.at(r).number, kXLSContinueRecord);
            at = 0;
        }
        d.textPositions.push_back(recs[r].position + 4 + int64_t(at));
        d.textOffsets.push_back(uint16_t(4 + at));
        const uint16_t count = u16(recs[r].data, at);
        EXPECT_EQ(recs[r].data.at(at + 2), 0x01) << "text " << i << " written uncompressed";
        at += 3;
        std::u16string text;
        while (text.size() < count) {
            if (at >= recs[r].data.size()) {
                ++r;
                EXPECT_EQ(recs.at(r).number, kXLSContinueRecord);
                d.pieceStartsWithOption.push_back(recs[r].data.at(0));
                at = 1;
            }
            EXPECT_LE(at + 2, recs[r].data.size()) << "a character split across records";
            text.push_back(char16_t(u16(recs[r].data, at)));
            at += 2;
        }
        d.texts.push_back(text);
    }
    EXPECT_EQ(at, recs[r].data.size()) << "SST ends exactly after the last text";
    ++r;
    if (r < recs.size()) {
        EXPECT_EQ(recs[r].number, kXLSRecordEXTSST);
        d.bucketSize = u16(recs[r].data, 0);
        std::size_t e = 2;
        for (;;) {
            for (; e + 8 <= recs[r].data.size(); e += 8)
                d.extsst.emplace_back(u32(recs[r].data, e), u16(recs[r].data, e + 4));
            EXPECT_EQ(e, recs[r].data.size());
            if (++r >= recs.size())
                break;
            EXPECT_EQ(recs[r].number, kXLSContinueRecord);
            e = 0;
        }
    }
    return d;
}

std::u16string text(std::size_t n, char16_t seed)
{
    std::u16string s(n, u' ');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = char16_t(seed + i % 23);
    return s;
}

struct Written {
    std::vector<Record> recs;
    Decoded decoded;
};

Written writeTexts(const std::vector<std::u16string>& texts, std::size_t limit = kXLSRecordDataLimit)
{
    TXLSBlobList list;
    XLSSSTWriter w(list, kStart, uint32_t(texts.size() + 2), uint32_t(texts.size()), limit);
    for (auto& t : texts)
        w.addText(t);
    w.finish();
    Written out;
    out.recs = records(list.flatten());
    out.decoded = decode(out.recs);
    EXPECT_EQ(out.decoded.texts, texts);
    for (auto& r : out.recs) {
        if (r.number == kXLSRecordEXTSST) {
            EXPECT_EQ(w.position(), r.position) << "the running position ends where EXTSST begins";
        }
    }
    for (auto b : out.decoded.pieceStartsWithOption)
        EXPECT_EQ(b, 0x01) << "every continued piece starts with the option byte";
    // EXTSST: one entry per bucket, pointing at the count of the bucket's first text.
    const std::size_t bucket = out.decoded.bucketSize;
    EXPECT_EQ(bucket, std::max<std::size_t>(texts.size() / 128 + 1, 8));
    EXPECT_EQ(out.decoded.extsst.size(), (texts.size() + bucket - 1) / bucket);
    for (std::size_t k = 0; k < out.decoded.extsst.size(); ++k) {
        EXPECT_EQ(out.decoded.extsst[k].first, uint32_t(out.decoded.textPositions[k * bucket])) << "bucket " << k;
        EXPECT_EQ(out.decoded.extsst[k].second, out.decoded.textOffsets[k * bucket]) << "bucket " << k;
    }
    return out;
}

std::vector<std::size_t> lengths(const std::vector<Record>& recs)
{
    std::vector<std::size_t> v;
    for (auto& r : recs)
        v.push_back(r.data.size());
    return v;
}

TEST(SSTWriterTest, LongTextFitsWholeIntoTheSSTRecord)
{
    const auto w = writeTexts({text(4000, u'a')});
    ASSERT_EQ(w.recs.size(), 2u);
    EXPECT_EQ(w.recs[0].data.size(), 8u + 3 + 8000);
    EXPECT_EQ(u32(w.recs[0].data, 0), 3u) << "total references";
    EXPECT_EQ(u32(w.recs[0].data, 4), 1u) << "unique count";
    // The first EXTSST entry points 12 bytes into the SST record.
    EXPECT_EQ(w.decoded.extsst.at(0), std::make_pair(uint32_t(kStart + 12), uint16_t(12)));
}

TEST(SSTWriterTest, TextSplitsAtTheRecordEndWithTheOptionByteRepeated)
{
    // 12 + (3 + 2000) + (3 + 5982) = 8000 bytes in the SST record before the third text.
    const auto w = writeTexts({text(1000, u'a'), text(2991, u'b'), text(1000, u'c')});
    ASSERT_EQ(w.recs.size(), 3u);
    EXPECT_EQ(w.recs[0].data.size(), 7996u + 3 + 2 * 112) << "count, option byte and 112 characters stay";
    EXPECT_EQ(u16(w.recs[0].data, 8000 - 4), 1000) << "the full character count";
    EXPECT_EQ(w.recs[1].number, kXLSContinueRecord);
    EXPECT_EQ(w.recs[1].data.size(), 1u + 2 * 888);
    EXPECT_EQ(w.recs[1].data[0], 0x01);
    EXPECT_EQ(u16(w.recs[1].data, 1), u'c' + 112 % 23) << "continues with character 112";
}

TEST(SSTWriterTest, VeryLongTextRunsOverSeveralContinueRecords)
{
    // The first text leaves one byte in the SST record, so the second starts a CONTINUE record; the third
    // starts behind it and runs on into a further CONTINUE record.
    const auto w = writeTexts({text(4106, u'a'), text(1, u'b'), text(5000, u'x')});
    EXPECT_EQ(lengths(w.recs), (std::vector<std::size_t>{8223, 5 + 3 + 2 * 4108, 1 + 2 * 892, 2 + 8}));
}

// A character outside the BMP is a surrogate pair; a record never ends between its two halves, since readers
// decode each record's piece of a text on its own.
TEST(SSTWriterTest, SurrogatePairIsNeverSplitBetweenRecords)
{
    // As above 112 units of the third text fit in the SST record, but units 111 and 112 are a pair.
    std::u16string third = text(1000, u'c');
    third[111] = 0xD83D;
    third[112] = 0xDE00;
    const auto split = writeTexts({text(1000, u'a'), text(2991, u'b'), third});
    EXPECT_EQ(lengths(split.recs), (std::vector<std::size_t>{7996 + 3 + 2 * 111, 1 + 2 * 889, 2 + 8}));
    EXPECT_EQ(u16(split.recs[1].data, 1), 0xD83D) << "the pair starts the CONTINUE record";

    // 5 bytes of room hold one unit only: a text starting with a pair begins in a new record instead.
    std::u16string pairFirst = text(10, u'z');
    pairFirst[0] = 0xD83D;
    pairFirst[1] = 0xDE00;
    const auto fresh = writeTexts({text(1367, u'a'), text(1367, u'a'), text(1367, u'a'), pairFirst});
    EXPECT_EQ(lengths(fresh.recs), (std::vector<std::size_t>{8219, 3 + 2 * 10, 2 + 8}));
}

struct RoomCase {
    std::vector<std::size_t> before; // lengths of the texts written before
    std::vector<std::size_t> expectedLengths;
};

class SSTRoomTest : public testing::TestWithParam<RoomCase> {};

// Fewer than 5 bytes of room: the next text starts in a new CONTINUE record; with 5 or more it starts in
// place with as many whole characters as fit.
TEST_P(SSTRoomTest, TextStartsInANewRecordOnlyWhenItsFirstCharacterCannotFit)
{
    std::vector<std::u16string> texts;
    for (auto n : GetParam().before)
        texts.push_back(text(n, u'a'));
    texts.push_back(text(10, u'z'));
    const auto w = writeTexts(texts);
    EXPECT_EQ(lengths(w.recs), GetParam().expectedLengths);
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, SSTRoomTest,
    testing::Values(RoomCase{{2051, 2052}, {8220, 3 + 20, 2 + 8}},            // 4 bytes of room
                    RoomCase{{1367, 1367, 1367}, {8224, 1 + 2 * 9, 2 + 8}},   // 5: count, option, 1 char
                    RoomCase{{2051, 2051}, {8223, 1 + 2 * 9, 2 + 8}}));       // 6: still 1 char, 1 byte left

TEST(SSTWriterTest, NineTextsGiveTwoExtSSTEntries)
{
    std::vector<std::u16string> texts;
    for (int i = 0; i < 9; ++i)
        texts.push_back(text(std::size_t(i + 1), char16_t(u'A' + i)));
    const auto w = writeTexts(texts);
    ASSERT_EQ(w.decoded.extsst.size(), 2u);
    // Texts 0..7 take 3 + 2 * (1 + ... + 8) = 24 + 72 bytes after the 12 header bytes.
    EXPECT_EQ(w.decoded.extsst[1], std::make_pair(uint32_t(kStart + 12 + 96), uint16_t(12 + 96)));
    EXPECT_EQ(w.recs.back().number, kXLSRecordEXTSST);
    EXPECT_EQ(w.recs.back().data.size(), 2u + 16);
}

struct BucketCase {
    std::size_t texts;
    std::size_t bucketSize;
    std::size_t buckets;
};

class ExtSSTBucketTest : public testing::TestWithParam<BucketCase> {};

// Eight texts a bucket, and never more than 128 buckets: larger tables get larger buckets.
TEST_P(ExtSSTBucketTest, BucketSizeKeepsTheIndexWithin128Buckets)
{
    const auto& c = GetParam();
    std::vector<std::u16string> texts(c.texts);
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = text(1 + i % 5, u'a');
    const auto w = writeTexts(texts);
    EXPECT_EQ(w.decoded.bucketSize, c.bucketSize);
    EXPECT_EQ(w.decoded.extsst.size(), c.buckets);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ExtSSTBucketTest,
                         testing::Values(BucketCase{9, 8, 2}, BucketCase{1023, 8, 128}, BucketCase{1024, 9, 114},
                                         BucketCase{8800, 69, 128}));

TEST(SSTWriterTest, ExtSSTEntriesPastTheLimitGoIntoContinueRecords)
{
    // With a record data limit of 40 bytes, EXTSST holds its bucket size and 4 entries, then a CONTINUE.
    std::vector<std::u16string> texts(72);
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = text(1 + i % 3, u'a');
    const auto w = writeTexts(texts, 40);
    std::vector<std::size_t> ext;
    bool inExt = false;
    for (auto& r : w.recs) {
        inExt = inExt || r.number == kXLSRecordEXTSST;
        if (inExt)
            ext.push_back(r.data.size());
        EXPECT_LE(r.data.size(), 40u);
    }
    EXPECT_EQ(ext, (std::vector<std::size_t>{2 + 4 * 8, 5 * 8}));
}

TEST(SSTWriterTest, TextLongerThanTheCountFieldIsCut)
{
    TXLSBlobList list;
    XLSSSTWriter w(list, kStart, 1, 1);
    std::u16string big = text(70000, u'a');
    w.addText(big);
    w.finish();
    const auto d = decode(records(list.flatten()));
    ASSERT_EQ(d.texts.size(), 1u);
    EXPECT_EQ(d.texts[0], big.substr(0, 65535));

    // A cut that would keep only the first half of a surrogate pair keeps neither half.
    std::u16string pair = text(65534, u'a') + u"\U0001F600" + u"tail";
    TXLSBlobList list2;
    XLSSSTWriter w2(list2, kStart, 1, 1);
    w2.addText(pair);
    w2.finish();
    EXPECT_EQ(decode(records(list2.flatten())).texts.at(0), pair.substr(0, 65534));
}

TEST(SSTWriterTest, TableWritesItsStringsInUseInEntryOrder)
{
    TXLSStringTable table;
    const auto a = table.AddString(u"alpha");
    table.AddString(u"beta");
    table.AddString(u"alpha");
    const auto gone = table.AddString(u"gone");
    table.AddString(u"Alpha");
    table.ReleaseString(gone);
    table.NumberStrings();

    TXLSBlobList list;
    ASSERT_EQ(WriteSST(table, list, kStart), 1);
    const auto d = decode(records(list.flatten()));
    EXPECT_EQ(d.texts, (std::vector<std::u16string>{u"alpha", u"beta", u"Alpha"}));
    EXPECT_EQ(d.total, 4u);
    EXPECT_EQ(d.unique, 3u);
    EXPECT_EQ(table.GetSSTIndex(a), 0);

    TXLSStringTable empty;
    TXLSBlobList none;
    ASSERT_EQ(WriteSST(empty, none, kStart), 1);
    EXPECT_EQ(none.size(), 0u) << "no SST and no EXTSST without a text in use";
}

} // namespace
