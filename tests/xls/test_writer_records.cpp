// Record buffers, the CONTINUE rule, the record writer and RK numbers, checked on the bytes.

#include "xls/XLSBlob.h"
#include "xls/XLSRK.h"
#include "xls/XLSRecordWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <random>
#include <stdexcept>
#include <vector>

using namespace plova::xls;

namespace {

uint16_t word(const std::vector<uint8_t>& b, std::size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

TXLSBlob recordWithData(uint16_t number, std::size_t dataLength)
{
    TXLSBlob r(4 + dataLength);
    r.addWord(number);
    r.addWord(0);
    for (std::size_t i = 0; i < dataLength; ++i)
        r.addByte(uint8_t(i % 251));
    return r;
}

struct Piece {
    uint16_t number;
    std::size_t length;
};

// Walks the headers of a byte stream, checks the data bytes continue the 0..250 pattern without a gap or a
// repeat, and returns the record numbers and lengths.
std::vector<Piece> pieces(const std::vector<uint8_t>& bytes)
{
    std::vector<Piece> out;
    std::size_t at = 0, n = 0;
    while (at + 4 <= bytes.size()) {
        const std::size_t len = word(bytes, at + 2);
        out.push_back({word(bytes, at), len});
        for (std::size_t i = 0; i < len; ++i, ++n)
            EXPECT_EQ(bytes.at(at + 4 + i), uint8_t(n % 251)) << "data byte " << n;
        at += 4 + len;
    }
    EXPECT_EQ(at, bytes.size());
    return out;
}

struct SplitCase {
    std::size_t dataLength;
    std::vector<Piece> expected;
};

class ContinueRuleTest : public testing::TestWithParam<SplitCase> {};

TEST_P(ContinueRuleTest, CutsAtTheLimitIntoContinueRecords)
{
    const auto& c = GetParam();
    TXLSBlob rec = recordWithData(0x00FC, c.dataLength);
    rec.patchWord(2, uint16_t(std::min<std::size_t>(c.dataLength, 0xFFFF)));

    const TXLSBlob split = SplitRecord(rec);
    std::size_t expectedSize = 0;
    for (auto& p : c.expected)
        expectedSize += 4 + p.length;
    EXPECT_EQ(split.size(), expectedSize);
    EXPECT_EQ(split.capacity(), expectedSize) << "the rewritten buffer is allocated at its exact size";

    TXLSBlobList list;
    int64_t running = 100;
    ASSERT_EQ(AddRecord(list, rec, running), 1);
    EXPECT_EQ(running, int64_t(100 + expectedSize));
    const auto got = pieces(list.flatten());
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].number, c.expected[i].number) << "record " << i;
        EXPECT_EQ(got[i].length, c.expected[i].length) << "record " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, ContinueRuleTest,
    testing::Values(SplitCase{8224, {{0x00FC, 8224}}},
                    SplitCase{8225, {{0x00FC, 8224}, {0x003C, 1}}},
                    SplitCase{16448, {{0x00FC, 8224}, {0x003C, 8224}}},
                    SplitCase{20000, {{0x00FC, 8224}, {0x003C, 8224}, {0x003C, 3552}}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return "Data" + std::to_string(info.param.dataLength); });

TEST(BlobTest, ValuesAreLittleEndianAndGrowthIsExact)
{
    TXLSBlob b(4);
    b.addWord(0x0203);
    b.addWord(0);
    EXPECT_EQ(b.capacity(), 4u);
    b.addByte(0xAB);
    EXPECT_EQ(b.capacity(), 5u) << "grows to exactly the size needed";
    b.addDWord(0x11223344);
    b.addDouble(1.5);
    b.addWide(u"A\u20AC");
    b.addAnsi("z");
    EXPECT_EQ(b.capacity(), b.size());
    const std::vector<uint8_t> expected{0x03, 0x02, 0x00, 0x00, 0xAB, 0x44, 0x33, 0x22, 0x11,
                                        0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 'A', 0, 0xAC, 0x20, 'z'};
    EXPECT_EQ(b.bytes(), expected);

    b.patchWord(2, 0x1234);
    auto patched = expected;
    patched[2] = 0x34;
    patched[3] = 0x12;
    EXPECT_EQ(b.bytes(), patched) << "a patch changes only its two bytes";
    EXPECT_THROW(b.patchWord(b.size() - 1, 0), std::out_of_range);
}

class CountingSink : public TXLSByteSink {
public:
    explicit CountingSink(std::size_t failAfter = SIZE_MAX) : m_failAfter(failAfter) {}
    std::size_t write(const void* data, std::size_t size) override
    {
        writes.push_back(size);
        const std::size_t n = std::min(size, m_failAfter - std::min(m_failAfter, bytes.size()));
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        return n;
    }
    std::vector<std::size_t> writes;
    std::vector<uint8_t> bytes;

private:
    std::size_t m_failAfter;
};

TEST(BlobListTest, ChunksFillExactlyAndWriteInOrder)
{
    TXLSBlobList list;
    std::vector<uint8_t> data(TXLSBlobList::kChunkSize + 1);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 13);
    list.append(data.data(), TXLSBlobList::kChunkSize);
    EXPECT_EQ(list.chunkCount(), 1u);
    EXPECT_EQ(list.lastChunkUsed(), TXLSBlobList::kChunkSize);
    list.append(data.data() + TXLSBlobList::kChunkSize, 1);
    EXPECT_EQ(list.chunkCount(), 2u);
    EXPECT_EQ(list.size(), data.size());

    CountingSink sink;
    EXPECT_EQ(list.write(sink), 1);
    EXPECT_EQ(sink.writes, (std::vector<std::size_t>{4048, 1}));
    EXPECT_EQ(sink.bytes, data);

    // A chain appended to another keeps its bytes and order, straddling chunks.
    TXLSBlobList outer;
    outer.append(data.data(), 10);
    outer.append(list);
    EXPECT_EQ(outer.size(), 10 + data.size());
    auto flat = outer.flatten();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), flat.begin() + 10));

    CountingSink shortSink(4050); // takes the first chunk, then falls short
    EXPECT_EQ(outer.write(shortSink), -1);
}

TEST(RecordWriterTest, WritesHeaderLengthAndPatches)
{
    TXLSBlobList list;
    int64_t running = 0;
    XLSRecordWriter w(list, running);
    w.begin(0x0085, 8);
    auto h = w.reserveU32();
    w.u8(0).u8(0).u8(0).u8(1);
    w.patch(h, 0xA1B2C3D4);
    ASSERT_EQ(w.end(), 1);
    w.begin(0x000A, 0);
    ASSERT_EQ(w.end(), 1);
    EXPECT_EQ(running, 12 + 4);
    EXPECT_EQ(list.flatten(), (std::vector<uint8_t>{0x85, 0x00, 0x08, 0x00, 0xD4, 0xC3, 0xB2, 0xA1, 0, 0, 0, 1,
                                                    0x0A, 0x00, 0x00, 0x00}));

    w.begin(0x0022, 2);
    w.u8(1);
    EXPECT_THROW(w.end(), std::logic_error) << "a fixed-size record of the wrong length is refused";
    EXPECT_EQ(list.size(), 16u);

    // A variable record past the limit goes through the CONTINUE rule.
    w.begin(0x00E5);
    w.zeros(9000);
    ASSERT_EQ(w.end(), 1);
    EXPECT_EQ(running, 16 + 8228 + 4 + 776);
}

// Lists made while a pool scope is alive take their chunks from it; chunks a list gives back serve the
// next list (as one sheet's records follow another's), a moved list keeps its chunks, and bytes stay
// exact across chunks from several areas.
TEST(BlobListTest, ListsOfOneSaveShareAChunkPool)
{
    std::vector<uint8_t> data(TXLSBlobList::kChunkSize * 3000 + 17); // more than one area of chunks
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7 + i / 4048);
    TXLSChunkPoolScope scope;
    TXLSChunkPool& pool = scope.pool();
    {
        TXLSBlobList first;
        first.append(data.data(), data.size());
        EXPECT_EQ(pool.outstanding(), first.chunkCount());
        TXLSBlobList moved(std::move(first));
        EXPECT_EQ(first.chunkCount(), 0u);
        EXPECT_EQ(moved.flatten(), data);
        moved.release();
        EXPECT_EQ(pool.outstanding(), 0u);
        const std::size_t areas = pool.areaCount();
        EXPECT_GE(areas, 2u);

        TXLSBlobList second;
        second.append(data.data(), 100);
        EXPECT_EQ(pool.outstanding(), 1u);
        TXLSBlobList third;
        third = std::move(second);
        third.append(data.data() + 100, data.size() - 100);
        EXPECT_EQ(third.flatten(), data);
        EXPECT_EQ(pool.areaCount(), areas) << "given-back chunks are taken again before a new area";
    }
    EXPECT_EQ(pool.outstanding(), 0u) << "lists give their chunks back when they go";

    // Without a scope a list uses the heap, even inside another list's lifetime.
    TXLSBlobList outside;
    {
        TXLSChunkPoolScope inner;
        outside.append(data.data(), 10);
        EXPECT_EQ(inner.pool().outstanding(), 1u);
        outside.release();
    }
    outside.append(data.data(), 10);
    EXPECT_EQ(outside.flatten(), std::vector<uint8_t>(data.begin(), data.begin() + 10));
    EXPECT_EQ(TXLSChunkPool::current(), &pool);
}

struct RKCase {
    double value;
    std::optional<uint32_t> rk;
};

class RKTest : public testing::TestWithParam<RKCase> {};

TEST_P(RKTest, EncodesByTheFirstMatchingRule)
{
    const auto& c = GetParam();
    const auto rk = EncodeRK(c.value);
    ASSERT_EQ(rk.has_value(), c.rk.has_value()) << c.value;
    if (rk) {
        EXPECT_EQ(*rk, *c.rk) << std::hex << *rk;
        EXPECT_EQ(DecodeRK(*rk), c.value) << "an RK value must give back the exact number";
    }
}

INSTANTIATE_TEST_SUITE_P(Values, RKTest,
                         testing::Values(RKCase{5, 0x00000016}, RKCase{-1, 0xFFFFFFFE}, RKCase{1.23, 0x000001EF},
                                         RKCase{0.5, 0x000000CB}, RKCase{0.125, 0x3FC00000},
                                         RKCase{536870912, 0x41C00000}, RKCase{1234.56, (123456u << 2) | 3},
                                         RKCase{-536870912, 0x80000002}, RKCase{-0.5, 0xFFFFFF3B},
                                         RKCase{0.0125, std::nullopt}, RKCase{1.0E+300, std::nullopt},
                                         RKCase{0.123456789, std::nullopt}, RKCase{2147483648.0, std::nullopt},
                                         RKCase{std::nan(""), std::nullopt}));

// The rounding of x * 100 follows the processor's round-to-nearest-even on the extended product, as the
// library routine does: checked on hundredths, ties at half a hundredth and arbitrary doubles.
TEST(RK, HundredfoldRoundingAgreesWithTheLibraryRounding)
{
    auto reference = [](double x) -> std::optional<uint32_t> {
        if (!(std::fabs(x) < 2147483648.0))
            return std::nullopt;
        if (std::trunc(x) == x && x >= -536870912.0 && x <= 536870911.0)
            return (static_cast<uint32_t>(static_cast<int32_t>(x)) << 2) | 2u;
        const long double h = static_cast<long double>(x) * 100.0L;
        const long double d = std::nearbyintl(h);
        if (d >= -536870912.0L && d <= 536870911.0L && static_cast<double>(d / 100.0L) == x)
            return (static_cast<uint32_t>(static_cast<int32_t>(d)) << 2) | 3u;
        return EncodeRK(x); // the two remaining rules do not round
    };
    std::mt19937_64 rng(7341);
    std::uniform_int_distribution<int64_t> cents(-53687091200LL, 53687091200LL);
    std::uniform_real_distribution<double> any(-6e6, 6e6);
    for (int i = 0; i < 200000; ++i) {
        const int64_t c = cents(rng);
        for (double x : {double(c) / 100.0, (double(c) + 0.5) / 100.0, any(rng), double(c % 100000) / 100.0 + 0.005})
            ASSERT_EQ(EncodeRK(x), reference(x)) << std::setprecision(17) << x;
    }
}

} // namespace
