// The BIFF8 stream as SaveBiff writes it: record order, positions (BOUNDSHEET, INDEX, DBCELL), cell record
// encoding and the sheet settings, on the records themselves.

#include "test_writer_support.h"
#include "xls/XLSSheetWriter.h"

#include "xls/XLSRK.h"

#include <cstring>
#include <map>

using namespace plova::xls;
using namespace plova::xls::testing_support;
using plova::rt::Variant;

namespace {

std::vector<uint16_t> numbers(const std::vector<Rec>& recs)
{
    std::vector<uint16_t> v;
    for (auto& r : recs)
        v.push_back(r.number);
    return v;
}

// The records of one worksheet substream, starting at its BOF.
std::vector<Rec> sheetRecords(const std::vector<Rec>& all, int64_t bofPosition)
{
    std::vector<Rec> out;
    bool in = false;
    for (auto& r : all) {
        if (r.pos == bofPosition)
            in = true;
        if (in)
            out.push_back(r);
        if (in && r.number == 0x000A)
            break;
    }
    return out;
}

std::vector<Rec> only(const std::vector<Rec>& recs, uint16_t number)
{
    std::vector<Rec> out;
    for (auto& r : recs)
        if (r.number == number)
            out.push_back(r);
    return out;
}

const Rec& first(const std::vector<Rec>& recs, uint16_t number)
{
    for (auto& r : recs)
        if (r.number == number)
            return r;
    static Rec none;
    ADD_FAILURE() << "no record " << std::hex << number;
    return none;
}

TEST(WorkbookStreamTest, EmptyWorkbookHasTheGlobalsAndOneEmptySheetInOrder)
{
    auto book = TXLSWorkbook::create();
    const auto bytes = biffStream(*book);
    ASSERT_EQ(book->WorkSheets().Count(), 1) << "a workbook without a sheet gets one";
    EXPECT_EQ(book->WorkSheets().Sheet(0).Name(), u"Sheet1");
    EXPECT_EQ(bytes.size() % 512, 0u);

    const auto recs = parseStream(bytes, 2);
    std::vector<uint16_t> expected{0x0809, 0x0042, 0x0161, 0x003D, 0x0040, 0x0022, 0x000E, 0x000F, 0x009C, 0x00DA};
    expected.insert(expected.end(), 4, 0x0031);
    expected.insert(expected.end(), 4, 0x041E);
    expected.insert(expected.end(), 21, 0x00E0);
    expected.insert(expected.end(), 6, 0x0293);
    for (uint16_t n : {0x0092, 0x008C, 0x01C1, 0x0085, 0x01AE, 0x0017, 0x00EB, 0x000A,
                       // worksheet
                       0x0809, 0x000D, 0x000C, 0x000F, 0x0011, 0x0010, 0x005F, 0x0055, 0x0225, 0x002A, 0x002B,
                       0x0082, 0x0080, 0x0081, 0x00A1, 0x0200, 0x00D7, 0x0029, 0x0028, 0x0027, 0x0026, 0x0084,
                       0x0083, 0x0015, 0x0014, 0x023E, 0x001D, 0x000A})
        expected.push_back(n);
    EXPECT_EQ(numbers(recs), expected);

    const Rec& bound = first(recs, 0x0085);
    EXPECT_EQ(bound.data.size(), 8u + 2 * 6);
    const Rec& sheetBOF = recs[std::size_t(std::find(expected.begin() + 1, expected.end(), 0x0809) - expected.begin())];
    EXPECT_EQ(bound.u32(0), uint32_t(sheetBOF.pos)) << "BOUNDSHEET carries the sheet's BOF position";
    EXPECT_EQ(sheetBOF.u16(2), 0x0010);
    EXPECT_EQ(first(recs, 0x01AE).data, (std::vector<uint8_t>{1, 0, 0x01, 0x04}));
    EXPECT_EQ(first(recs, 0x0017).data, (std::vector<uint8_t>{0, 0}));
    const Rec& drawing = first(recs, 0x00EB);
    ASSERT_EQ(drawing.data.size(), 40u);
    EXPECT_EQ(drawing.u16(0), 0x000F);
    EXPECT_EQ(drawing.u16(2), 0xF000);
    EXPECT_EQ(drawing.u32(4), 32u);
    EXPECT_EQ(drawing.u16(10), 0xF00B);
    EXPECT_EQ(drawing.u16(16), 0x0040);
    EXPECT_EQ(drawing.u16(18), 0xF11E);
    EXPECT_EQ(drawing.u32(36), 0x100000F7u);

    const Rec& window1 = first(recs, 0x003D);
    EXPECT_EQ(window1.u16(14), 1) << "selected sheets";
    const Rec& dims = first(recs, 0x0200);
    EXPECT_EQ(dims.data, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(first(recs, 0x00D7).data, (std::vector<uint8_t>{0, 0, 0, 0})) << "one empty row block";
    EXPECT_EQ(first(recs, 0x023E).u16(0), 0x06B6);
    EXPECT_EQ(first(recs, 0x0081).u16(0), 0x04C1);
    EXPECT_TRUE(only(recs, 0x020B).empty()) << "no INDEX without rows";
}

TEST(WorkbookStreamTest, SheetsFollowEachOtherAndSavingTwiceGivesTheSameStream)
{
    auto book = TXLSWorkbook::create();
    TXLSWorksheet& a = addSheet(*book);
    TXLSWorksheet& b = addSheet(*book);
    b.setName(u"Data sheet");
    put(a, 1, 1, Variant(u"alpha"));
    put(b, 3, 2, Variant(7));

    const auto bytes = biffStream(*book);
    const auto recs = parseStream(bytes, 3);
    const auto bounds = only(recs, 0x0085);
    ASSERT_EQ(bounds.size(), 2u);
    EXPECT_EQ(bounds[1].data.size(), 8u + 2 * 10);
    const auto bofs = only(recs, 0x0809);
    ASSERT_EQ(bofs.size(), 3u);
    const auto eofs = only(recs, 0x000A);
    EXPECT_EQ(int64_t(bounds[0].u32(0)), bofs[1].pos);
    EXPECT_EQ(bofs[1].pos, eofs[0].pos + 4) << "the first sheet starts right after the globals";
    EXPECT_EQ(int64_t(bounds[1].u32(0)), bofs[2].pos);
    EXPECT_EQ(bofs[2].pos, eofs[1].pos + 4) << "each later sheet starts where the previous one ends";
    EXPECT_EQ(bounds[1].data[7], 1) << "UTF-16 name";

    const auto windows = only(recs, 0x023E);
    EXPECT_EQ(windows[0].u16(0), 0x06B6) << "active, selected";
    EXPECT_EQ(windows[1].u16(0), 0x04B6) << "visible, not selected";

    // The SST stands after RECALCID and EXTSST points into it.
    const Rec& sst = first(recs, 0x00FC);
    const Rec& ext = first(recs, 0x00FF);
    EXPECT_EQ(ext.u32(2), uint32_t(sst.pos + 12));
    EXPECT_EQ(ext.u16(6), 12);

    EXPECT_EQ(biffStream(*book), bytes);
    EXPECT_EQ(first(parseStream(biffStream(*book), 3), 0x003D).u16(14), 1) << "selected count stays 1";
}

struct CellRecord {
    uint16_t number;
    uint16_t row, col;
};

TEST(WorkbookStreamTest, NumbersAndBlanksRunIntoMulRKAndMulBlank)
{
    auto book = TXLSWorkbook::create();
    TXLSWorksheet& s = addSheet(*book);
    put(s, 1, 1, Variant(1));
    put(s, 1, 2, Variant(2));
    put(s, 1, 3, Variant(3.5));
    put(s, 1, 4, Variant(0.123456789)); // no RK form: ends the run
    put(s, 1, 6, Variant(u"text"));
    put(s, 1, 7, Variant(1234.56));     // a lone number between a text and a blank
    s.Range(1, 8, 1, 9)->Font()->setBold(true);
    s.Range(1, 8, 1, 9)->ClearContents(); // two formatted blanks
    put(s, 1, 11, Variant(1.0E+300));
    put(s, 2, 1, Variant::fromDate(45000.0)); // RK-able, but a date
    put(s, 2, 2, Variant(true));
    // A stored blank without a format of its own (xf 0): no record at all.
    TXLSCellRef* bare = s.CellHeap().findOrCreate(1, 2);
    book->xfRelease(bare->xf);
    bare->xf = 0;
    put(s, 2, 300, Variant(9));          // beyond column 256: not written
    put(s, 70000, 1, Variant(9));        // beyond row 65536: not written

    const auto recs = parseStream(biffStream(*book), 2);
    const auto sheet = sheetRecords(recs, only(recs, 0x0809)[1].pos);
    std::vector<std::pair<uint16_t, std::pair<int, int>>> cells;
    for (auto& r : sheet)
        if (r.number == 0x00BD || r.number == 0x00BE || r.number == 0x0203 || r.number == 0x027E ||
            r.number == 0x00FD || r.number == 0x0205 || r.number == 0x0201)
            cells.push_back({r.number, {r.u16(0), r.u16(2)}});
    const std::vector<std::pair<uint16_t, std::pair<int, int>>> expected{
        {0x00BD, {0, 0}}, {0x0203, {0, 3}}, {0x00FD, {0, 5}}, {0x027E, {0, 6}}, {0x00BE, {0, 7}},
        {0x0203, {0, 10}}, {0x0203, {1, 0}}, {0x0205, {1, 1}}};
    EXPECT_EQ(cells, expected);

    const Rec& mulrk = first(sheet, 0x00BD);
    ASSERT_EQ(mulrk.data.size(), 6u + 18);
    EXPECT_EQ(mulrk.u16(4), 15) << "a cell without a format of its own refers to the default cell XF";
    EXPECT_EQ(mulrk.u32(6), *EncodeRK(1));
    EXPECT_EQ(mulrk.u32(12), *EncodeRK(2));
    EXPECT_EQ(mulrk.u32(18), (350u << 2) | 3) << "3.5 is 350 / 100";
    EXPECT_EQ(mulrk.u16(22), 2) << "last column";
    EXPECT_EQ(only(sheet, 0x027E)[0].u32(6), (123456u << 2) | 3);
    EXPECT_EQ(only(sheet, 0x0203)[0].f64(6), 0.123456789);
    EXPECT_EQ(only(sheet, 0x0203)[1].f64(6), 1.0E+300);
    EXPECT_EQ(only(sheet, 0x0203)[2].f64(6), 45000.0);
    const Rec& mulblank = first(sheet, 0x00BE);
    EXPECT_EQ(mulblank.data.size(), 6u + 4);
    EXPECT_NE(mulblank.u16(4), 0) << "formatted";
    EXPECT_EQ(mulblank.u16(8), 8) << "last column";
    EXPECT_EQ(first(sheet, 0x0205).data[6], 1);

    const Rec& dims = first(sheet, 0x0200);
    EXPECT_EQ(dims.u32(0), 0u);
    EXPECT_EQ(dims.u32(4), 2u);
    EXPECT_EQ(dims.u16(8), 0);
    EXPECT_EQ(dims.u16(10), 11) << "the cell in column 300 does not widen DIMENSIONS";
}

// Checks INDEX against the DBCELL records and every DBCELL against the ROW records and first cells of its
// block, as a reader following the offsets would.
void checkRowBlocks(const std::vector<Rec>& sheet, const std::map<int64_t, std::size_t>& byPos)
{
    const auto indexes = only(sheet, 0x020B);
    ASSERT_EQ(indexes.size(), 1u);
    const Rec& index = indexes[0];
    const auto dbcells = only(sheet, 0x00D7);
    ASSERT_EQ(index.data.size(), 16 + 4 * dbcells.size());
    for (std::size_t i = 0; i < dbcells.size(); ++i)
        EXPECT_EQ(int64_t(index.u32(16 + 4 * i)), dbcells[i].pos) << "INDEX entry " << i;

    for (const Rec& db : dbcells) {
        if (db.u32(0) == 0)
            continue;
        const int64_t firstRow = db.pos - int64_t(db.u32(0));
        const Rec& rowRec = sheet.at(byPos.at(firstRow));
        EXPECT_EQ(rowRec.number, 0x0208) << "DBCELL points at the block's first ROW";
        int64_t at = firstRow + 20;
        std::size_t rowIndex = byPos.at(firstRow);
        for (std::size_t k = 4; k < db.data.size(); k += 2) {
            at += db.u16(k);
            const Rec& row = sheet.at(rowIndex++);
            ASSERT_EQ(row.number, 0x0208);
            const Rec& cell = sheet.at(byPos.at(at));
            EXPECT_EQ(cell.u16(0), row.u16(0)) << "first cell of row " << row.u16(0);
        }
    }
}

TEST(WorkbookStreamTest, RowBlocksStartAtTheFirstRowAndDBCellsLeadToEachRow)
{
    auto book = TXLSWorkbook::create();
    TXLSWorksheet& s = addSheet(*book);
    for (int r = 4; r <= 80; ++r) // first row with an entry is row 3 (0-based): blocks 3..34, 35..66, 67..
        put(s, r, 1 + r % 3, Variant(r));
    for (int r = 200; r <= 202; ++r) // after a gap of more than 32 rows
        put(s, r, 2, Variant(u"x"));

    const auto recs = parseStream(biffStream(*book), 2);
    const auto sheet = sheetRecords(recs, only(recs, 0x0809)[1].pos);
    std::map<int64_t, std::size_t> byPos;
    for (std::size_t i = 0; i < sheet.size(); ++i)
        byPos[sheet[i].pos] = i;
    checkRowBlocks(sheet, byPos);

    const auto rows = only(sheet, 0x0208);
    EXPECT_EQ(rows.front().u16(0), 3);
    // Blocks of 32 rows counted from row 3: the ROW records of rows 3..34 come first, then the cells.
    std::vector<int> blockFirstRows;
    for (std::size_t i = 0; i < sheet.size(); ++i)
        if (sheet[i].number == 0x0208 && (i == 0 || sheet[i - 1].number != 0x0208))
            blockFirstRows.push_back(sheet[i].u16(0));
    EXPECT_EQ(blockFirstRows, (std::vector<int>{3, 35, 67, 199}));

    const auto dbcells = only(sheet, 0x00D7);
    ASSERT_EQ(dbcells.size(), 7u) << "3..34, 35..66, 67..98, 99..130, 131..162, 163..194, 195..201";
    EXPECT_EQ(dbcells[3].data, (std::vector<uint8_t>{0, 0, 0, 0})) << "a block without rows";
    const Rec& index = first(sheet, 0x020B);
    EXPECT_EQ(index.u32(4), 3u);
    EXPECT_EQ(index.u32(8), 202u);
}

// A large sheet's cell table is written in two halves at once; the stream must be byte for byte the one
// written in one go: merged areas across the middle, gaps of empty blocks, runs, texts, dates, formats.
TEST(WorkbookStreamTest, ACellTableWrittenInTwoHalvesIsTheSameStream)
{
    auto book = TXLSWorkbook::create();
    TXLSWorksheet& s = addSheet(*book);
    for (int r = 3; r <= 400; ++r) {
        if (r > 100 && r < 170)
            continue; // empty blocks
        put(s, r, 1, Variant(u"code " + std::u16string(1, char16_t(u'A' + r % 26))));
        for (int c = 2; c <= 6; ++c)
            put(s, r, c, Variant(r * 10 + c));
        put(s, r, 7, Variant(double(r) + 0.25));
        if (r % 7 == 0)
            s.Range(r, 8, r, 9)->Font()->setBold(true); // formatted blanks
    }
    // Rows 1..400 make 13 blocks: the second half starts at row 193 (0-based 192).
    s.Range(185, 10, 200, 11)->Merge(); // spans the middle
    s.Range(193, 2, 196, 4)->Merge();   // starts where the second half begins
    s.Range(1, 2, 1, 2)->setValue(Variant(u"title"));

    const int32_t saved = XLSSheetWriter::ParallelRows;
    XLSSheetWriter::ParallelRows = 1 << 30;
    const auto whole = biffStream(*book);
    XLSSheetWriter::ParallelRows = 1;
    const auto halves = biffStream(*book);
    XLSSheetWriter::ParallelRows = saved;
    EXPECT_EQ(halves, whole);

    const auto recs = parseStream(halves, 2);
    const auto sheet = sheetRecords(recs, only(recs, 0x0809)[1].pos);
    std::map<int64_t, std::size_t> byPos;
    for (std::size_t i = 0; i < sheet.size(); ++i)
        byPos[sheet[i].pos] = i;
    checkRowBlocks(sheet, byPos);
    EXPECT_EQ(only(sheet, 0x00E5).size(), 2u);
}

TEST(WorkbookStreamTest, FirstRowOffsetIsZeroWhenItsCellFollowsTheOnlyRowRecord)
{
    auto book = TXLSWorkbook::create();
    TXLSWorksheet& s = addSheet(*book);
    put(s, 1, 1, Variant(1));
    const auto recs = parseStream(biffStream(*book), 2);
    const Rec& db = first(recs, 0x00D7);
    EXPECT_EQ(db.data, (std::vector<uint8_t>{20 + 14, 0, 0, 0, 0, 0})) << "one ROW and one RK record";
}

TEST(WorkbookStreamTest, MergedAreaWritesAnchorBlanksAndMergedCells)
{
    auto book = TXLSWorkbook::create();
    TXLSWorksheet& s = addSheet(*book);
    s.Range(1, 3, 1, 10)->setValue(Variant(0)); // cells to be covered, each with its own format
    put(s, 1, 2, Variant(u"Title"));
    s.Range(1, 2, 1, 10)->Font()->setBold(true);
    s.Range(1, 5, 1, 5)->setNumberFormat(u"0.00"); // a covered cell with another format keeps it
    s.Range(1, 2, 1, 10)->Merge();
    s.CellHeap().remove(0, 6);                      // G1 holds no cell: it takes the anchor's format
    TXLSCellRef* bare = s.CellHeap().find(0, 7);    // H1 holds a cell without a format: no record
    ASSERT_NE(bare, nullptr);
    book->xfRelease(bare->xf);
    bare->xf = 0;

    const auto recs = parseStream(biffStream(*book), 2);
    const auto sheet = sheetRecords(recs, only(recs, 0x0809)[1].pos);
    std::vector<uint16_t> cellNumbers;
    std::vector<int> blankCols;
    for (auto& r : sheet) {
        if (r.number == 0x00FD || r.number == 0x0201 || r.number == 0x0203 || r.number == 0x027E)
            cellNumbers.push_back(r.number);
        if (r.number == 0x0201)
            blankCols.push_back(r.u16(2));
    }
    EXPECT_EQ(cellNumbers.front(), 0x00FD) << "the anchor's text first";
    EXPECT_EQ(blankCols, (std::vector<int>{2, 3, 4, 5, 6, 8, 9}));
    const Rec& merged = first(sheet, 0x00E5);
    EXPECT_EQ(merged.data, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 1, 0, 9, 0}));
    const uint16_t anchorXF = first(sheet, 0x00FD).u16(4);
    for (auto& r : only(sheet, 0x0201)) {
        if (r.u16(2) != 4) {
            EXPECT_EQ(r.u16(4), anchorXF) << "column " << r.u16(2);
        } else {
            EXPECT_NE(r.u16(4), anchorXF);
        }
    }
}

TEST(WorkbookStreamTest, ColumnRunsRowsAndOutlineSettings)
{
    auto book = TXLSWorkbook::create();
    TXLSWorksheet& s = addSheet(*book);
    s.Range(1, 2, 1, 4)->setColumnWidth(Variant(20.0));
    s.Range(1, 5, 1, 5)->setColumnWidth(Variant(30.0));
    s.Range(1, 201, 1, 256)->setColumnWidth(Variant(5.0));
    s.Range(3, 1, 3, 1)->setRowHeight(30.0);
    s.Outline().setSummaryRow(0);
    put(s, 3, 1, Variant(1));

    const auto recs = parseStream(biffStream(*book), 2);
    const auto sheet = sheetRecords(recs, only(recs, 0x0809)[1].pos);
    const auto cols = only(sheet, 0x007D);
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[0].u16(0), 1);
    EXPECT_EQ(cols[0].u16(2), 3);
    EXPECT_EQ(cols[1].u16(0), 4);
    EXPECT_EQ(cols[1].u16(2), 4);
    EXPECT_EQ(cols[2].u16(0), 200);
    EXPECT_EQ(cols[2].u16(2), 256) << "a run ending at the last column is written as 256";
    EXPECT_EQ(cols[0].u16(8), 0x0002);
    EXPECT_EQ(cols[0].u16(10), 2);
    EXPECT_NE(cols[0].u16(4), cols[1].u16(4));

    const Rec& row = first(sheet, 0x0208);
    EXPECT_EQ(row.u16(0), 2);
    EXPECT_EQ(row.u16(6), 600) << "30 points in twips";
    EXPECT_EQ(row.u16(12) & 0x0140, 0x0140) << "custom height";
    EXPECT_EQ(first(sheet, 0x0081).u16(0), 0x0481);
    EXPECT_EQ(first(sheet, 0x0080).data, (std::vector<uint8_t>(8, 0)));
}

TEST(WorkbookStreamTest, ShortWriteOrMissingStreamFailsTheSave)
{
    auto book = TXLSWorkbook::create();
    put(addSheet(*book), 1, 1, Variant(u"x"));
    const std::size_t full = biffStream(*book).size();
    // Fails in the globals, in the sheet, and in the final zero padding.
    for (std::size_t failAfter : {std::size_t(0), std::size_t(1000), full - 520, full - 1}) {
        CapturedStorage storage(failAfter);
        EXPECT_EQ(SaveBiff(*book, storage), -1) << "writes fail after " << failAfter << " bytes";
    }
    CapturedStorage noStream;
    noStream.refuseStream = true;
    EXPECT_EQ(SaveBiff(*book, noStream), -1);
    EXPECT_TRUE(noStream.bytes.empty());
}


std::vector<uint8_t> le(std::initializer_list<uint32_t> words16)
{
    std::vector<uint8_t> v;
    for (uint32_t w : words16) {
        v.push_back(uint8_t(w));
        v.push_back(uint8_t(w >> 8));
    }
    return v;
}

std::vector<uint8_t> doubleBytes(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    std::vector<uint8_t> v;
    for (int i = 0; i < 8; ++i)
        v.push_back(uint8_t(bits >> (8 * i)));
    return v;
}

struct FixedRecord {
    uint16_t number;
    std::vector<uint8_t> data;
};

// The fixed records of a new workbook's globals and of an empty sheet, byte for byte.
TEST(WorkbookStreamTest, FixedRecordsOfANewWorkbookCarryTheirDefaults)
{
    auto book = TXLSWorkbook::create();
    const auto recs = parseStream(biffStream(*book), 2);
    const auto bofs = only(recs, 0x0809);
    ASSERT_EQ(bofs.size(), 2u);
    EXPECT_EQ(bofs[0].data, le({0x0600, 0x0005, 0x18AF, 0x07CD, 0x80C9, 0x0000, 0x0106, 0x0000}));
    EXPECT_EQ(bofs[1].data, le({0x0600, 0x0010, 0x18AF, 0x07CD, 0x80C9, 0x0000, 0x0106, 0x0000}));

    auto delta = doubleBytes(0.001);
    auto setup = le({0, 100, 1, 0, 0, 0x0002, 600, 600});
    for (auto b : doubleBytes(0.5))
        setup.push_back(b);
    for (auto b : doubleBytes(0.5))
        setup.push_back(b);
    setup.push_back(1);
    setup.push_back(0);
    const std::vector<FixedRecord> expected{
        {0x0042, le({1200})},
        {0x0161, le({0})},
        {0x003D, le({0, 0, 9660, 5490, 0x0038, 0, 0, 1, 600})},
        {0x0040, le({0})},
        {0x0022, le({0})},
        {0x000E, le({1})},
        {0x009C, le({14})},
        {0x00DA, le({0})},
        {0x008C, le({1, 1})},
        {0x01C1, le({0x01C1, 0, 0xFFFF, 0x00FF})},
        {0x000D, le({1})},
        {0x000C, le({100})},
        {0x0011, le({0})},
        {0x0010, delta},
        {0x005F, le({1})},
        {0x0055, le({8})},
        {0x0225, le({0, 255})},
        {0x002A, le({0})},
        {0x002B, le({0})},
        {0x0082, le({1})},
        {0x0080, le({0, 0, 0, 0})},
        {0x00A1, setup},
        {0x0029, doubleBytes(1.0)},
        {0x0028, doubleBytes(1.0)},
        {0x0027, doubleBytes(0.75)},
        {0x0026, doubleBytes(0.75)},
        {0x0084, le({0})},
        {0x0083, le({0})},
        {0x0015, {0, 0, 1}},
        {0x0014, {0, 0, 1}},
        {0x023E, le({0x06B6, 0, 0, 64, 0, 0, 0, 0, 0})},
        {0x001D, {3, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(testing::Message() << "record 0x" << std::hex << e.number);
        EXPECT_EQ(first(recs, e.number).data, e.data);
    }
    EXPECT_TRUE(only(recs, 0x0099).empty()) << "STANDARDWIDTH only for a changed default width";
    EXPECT_EQ(only(recs, 0x000F).size(), 2u) << "REFMODE in the globals and in the sheet";
}

struct DateCase {
    const char* name;
    bool date1904;
    bool dateKind;        // a date value (else a number)
    const char16_t* format; // number format of the cell, or nullptr
    double value;
    double written;
};

class DateSystemTest : public testing::TestWithParam<DateCase> {};

// In the 1904 date system date cells, and numbers shown with a date format, move back by 1462 days
// (not below 0); other numbers keep their value.
TEST_P(DateSystemTest, DatesMoveByTheDateSystemOffset)
{
    const auto& c = GetParam();
    auto book = TXLSWorkbook::create();
    book->setDate1904(c.date1904);
    TXLSWorksheet& s = addSheet(*book);
    put(s, 1, 1, c.dateKind ? Variant::fromDate(c.value) : Variant(c.value));
    if (c.format)
        s.Range(1, 1, 1, 1)->setNumberFormat(c.format);
    const auto recs = parseStream(biffStream(*book), 2);
    EXPECT_EQ(first(recs, 0x0022).u16(0), c.date1904 ? 1 : 0);
    const auto numbers = only(recs, 0x0203);
    const auto rks = only(recs, 0x027E);
    ASSERT_EQ(numbers.size() + rks.size(), 1u);
    const double written = numbers.empty() ? DecodeRK(rks[0].u32(6)) : numbers[0].f64(6);
    EXPECT_EQ(written, c.written);
    if (c.dateKind) {
        EXPECT_EQ(numbers.size(), 1u) << "a date is always NUMBER";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DateSystemTest,
    testing::Values(DateCase{"Date1900", false, true, nullptr, 45000.5, 45000.5},
                    DateCase{"Date1904", true, true, nullptr, 45000.5, 43538.5},
                    DateCase{"Date1904BeforeStart", true, true, nullptr, 1000.0, 0.0},
                    DateCase{"DateFormattedNumber1904", true, false, u"dd/mm/yyyy", 2000.0, 538.0},
                    DateCase{"PlainNumber1904", true, false, nullptr, 2000.0, 2000.0}),
    [](const testing::TestParamInfo<DateCase>& info) { return info.param.name; });

TEST(WorkbookStreamTest, OutlineLevelsReachRowsColumnsAndGuts)
{
    auto book = TXLSWorkbook::create();
    TXLSWorksheet& s = addSheet(*book);
    for (int r = 1; r <= 6; ++r)
        put(s, r, 1, Variant(r));
    s.Range(3, 1, 4, 1)->EntireRow()->setOutlineLevel(3);
    s.Range(1, 2, 1, 3)->EntireColumn()->setOutlineLevel(2);

    const auto recs = parseStream(biffStream(*book), 2);
    std::map<int, uint16_t> rowFlags;
    for (auto& r : only(recs, 0x0208))
        rowFlags[r.u16(0)] = r.u16(12);
    EXPECT_EQ(rowFlags.at(2) & 7, 2) << "level 3 is stored as 2";
    EXPECT_EQ(rowFlags.at(3) & 7, 2);
    EXPECT_EQ(rowFlags.at(2) & 0x10, 0x10) << "differs from the row above";
    EXPECT_EQ(rowFlags.at(3) & 0x10, 0x10) << "differs from the row below";
    EXPECT_EQ(rowFlags.at(0) & 0x10, 0);
    EXPECT_EQ(rowFlags.at(1) & 0x10, 0x10) << "the row below it differs";
    EXPECT_EQ(first(recs, 0x0080).data, le({2 * 29, 1 * 29, 3, 2}));
    const auto cols = only(recs, 0x007D);
    ASSERT_EQ(cols.size(), 1u);
    EXPECT_EQ(cols[0].u16(0), 1);
    EXPECT_EQ(cols[0].u16(2), 2);
    EXPECT_EQ(cols[0].u16(8), 0x0102) << "level 2 in bits 8-10, and bit 1";
}

} // namespace
