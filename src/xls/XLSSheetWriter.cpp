#include "xls/XLSSheetWriter.h"

#include "xls/XLSRK.h"
#include "xls/XLSWorkbook.h"

#include <exception>
#include <thread>

#include <algorithm>
#include <bit>

namespace plova::xls {

namespace {

// Limits of the BIFF8 grid: rows 0..65535, columns 0..255.
constexpr int32_t kMaxRow = 65535;
constexpr int32_t kMaxCol = 255;
constexpr int32_t kRowsPerBlock = 32;
constexpr std::size_t kRowRecordSize = 20; // ROW record with its header
constexpr uint16_t kDefaultRowHeight = 0x00FF;
constexpr uint16_t kDefaultColumnWidth = 2340; // 1/256 character; shows as 8.43
constexpr int kOutlineGutter = 29;            // GUTS: width of one outline level in pixels
constexpr double kDate1904Offset = 1462.0;    // days between the 1900 and 1904 date systems

// Record numbers only used here.
constexpr uint16_t kCALCMODE = 0x000D, kCALCCOUNT = 0x000C, kREFMODE = 0x000F, kITERATION = 0x0011,
                   kDELTA = 0x0010, kSAVERECALC = 0x005F, kDEFCOLWIDTH = 0x0055, kPRINTHEADERS = 0x002A,
                   kPRINTGRIDLINES = 0x002B, kGRIDSET = 0x0082, kSETUP = 0x00A1, kBOTTOMMARGIN = 0x0029,
                   kTOPMARGIN = 0x0028, kRIGHTMARGIN = 0x0027, kLEFTMARGIN = 0x0026, kVCENTER = 0x0084,
                   kHCENTER = 0x0083, kFOOTER = 0x0015, kHEADER = 0x0014;

// WINDOW2 option flags (BIFF8).
constexpr uint16_t kWinGridlines = 0x0002, kWinHeadings = 0x0004, kWinZeros = 0x0010, kWinAutoGridColour = 0x0020,
                   kWinOutlineSymbols = 0x0080, kWinSelected = 0x0200, kWinVisible = 0x0400;

} // namespace

int WriteBOF(XLSRecordWriter& w, uint16_t type)
{
    w.begin(biff::BOF, 16);
    w.u16(0x0600);     // BIFF8
    w.u16(type);
    w.u16(0x18AF);     // build 6319
    w.u16(0x07CD);     // year 1997
    w.u32(0x000080C9); // file history flags
    w.u32(0x00000106); // lowest version that can read all records
    return w.end();
}

struct XLSSheetWriter::Block {
    int32_t firstRow = 0;
    int64_t start = 0;  // cell-table position of the block's first ROW record
    int64_t end = 0;    // cell-table position of the DBCELL record
    int32_t lowRow = -1, highRow = -1;
    std::array<int64_t, kRowsPerBlock> firstCell{};
    std::array<bool, kRowsPerBlock> registered{};
    int count = 0;
};

XLSSheetWriter::XLSSheetWriter(TXLSWorksheet& sheet, int64_t bofPosition)
    : m_sheet(sheet), m_bofPosition(bofPosition)
{
}

void XLSSheetWriter::release()
{
    for (auto& s : m_sections)
        s.release();
    m_tableTail.release();
}

// A format index of 0 or below means "no format of its own", which is the default cell format 15: cell, row
// and column records must refer to a cell XF, and XF 0 is the Normal style's XF, not a cell XF.
uint16_t XLSSheetWriter::writtenXF(int32_t xf) const
{
    // Neighbouring cells mostly share their format: the last answer is remembered.
    if (xf == m_lastXF)
        return m_lastWrittenXF;
    m_lastXF = xf;
    m_lastWrittenXF = lookUpWrittenXF(xf);
    return m_lastWrittenXF;
}

uint16_t XLSSheetWriter::lookUpWrittenXF(int32_t xf) const
{
    const TXLSStyleXFs& xfs = m_sheet.Workbook().XFs();
    const int32_t n = xfs.WrittenNumber(xf > 0 ? xf : kXLSDefaultXF);
    if (n > 0)
        return uint16_t(n - 1);
    return uint16_t(std::max(xfs.WrittenNumber(kXLSDefaultXF) - 1, 0));
}

int XLSSheetWriter::track(int32_t row, int32_t col)
{
    if (row < 0 || row > kXLSMaxRow || col < 0 || col > kXLSMaxCol)
        return -2;
    if (!m_anyCell) {
        m_firstRow = m_lastRow = row;
        m_firstCol = m_lastCol = col;
        m_anyCell = true;
    } else {
        m_firstRow = std::min(m_firstRow, row);
        m_lastRow = std::max(m_lastRow, row);
        m_firstCol = std::min(m_firstCol, col);
        m_lastCol = std::max(m_lastCol, col);
    }
    return 1;
}

int XLSSheetWriter::build()
{
    release();
    m_size = 0;
    m_anyCell = false;
    m_dbcellPositions.clear();
    m_indexLowRow = m_indexHighRow = -1;
    m_maxRowOutline = m_maxColOutline = 0;
    m_rkRun.clear();
    m_blankRun.clear();
    m_lastXF = kNoXF;

    int r = writeCellTable();
    if (r == 1)
        r = writeSettings();
    if (r == 1)
        r = writeBOFSection();
    if (r == 1)
        r = writeView();
    return r;
}

int XLSSheetWriter::write(TXLSByteSink& sink) const
{
    for (int i = 0; i < SectionCount; ++i) {
        if (m_sections[i].write(sink) != 1)
            return -1;
        if (i == CellTable && m_tableTail.write(sink) != 1)
            return -1;
    }
    return 1;
}

// ---- cell table ------------------------------------------------------------------------------------

int XLSSheetWriter::writeCellTable()
{
    TXLSRowInfoList& rows = m_sheet.RowInfo();
    int32_t first = 0, last = 0;
    if (rows.count() > 0) {
        first = rows.firstRow();
        last = rows.lastRow();
    }
    if (first > kMaxRow)
        return 1;
    last = std::min(last, kMaxRow);

    // A large sheet's row blocks are written in two halves at once: the second half on another thread
    // into a list of its own, written right after this one. Row blocks do not refer to each other, so
    // only the DBCELL positions of the second half move (by the size of the first).
    const int32_t blocks = (last - first) / kRowsPerBlock + 1;
    if (rows.count() < ParallelRows || blocks < 2)
        return writeCellTableRows(first, last);
    const int32_t middle = first + (blocks / 2) * kRowsPerBlock;
    XLSSheetWriter part(m_sheet, 0);
    TXLSChunkPool* pool = TXLSChunkPool::current();
    int partResult = -1;
    std::exception_ptr partError;
    std::thread helper([&] {
        try {
            TXLSChunkPoolScope scope(pool);
            partResult = part.writeCellTableRows(middle, last);
        } catch (...) {
            partError = std::current_exception();
        }
    });
    int result;
    try {
        result = writeCellTableRows(first, middle - 1);
    } catch (...) {
        helper.join();
        throw;
    }
    helper.join();
    if (partError)
        std::rethrow_exception(partError);
    if (result != 1)
        return result;
    if (partResult != 1)
        return partResult;

    const int64_t shift = int64_t(m_sections[CellTable].size());
    for (int64_t position : part.m_dbcellPositions)
        m_dbcellPositions.push_back(position + shift);
    if (part.m_indexLowRow >= 0) {
        if (m_indexLowRow < 0 || part.m_indexLowRow < m_indexLowRow)
            m_indexLowRow = part.m_indexLowRow;
        m_indexHighRow = std::max(m_indexHighRow, part.m_indexHighRow);
    }
    if (part.m_anyCell) {
        if (int res = track(part.m_firstRow, part.m_firstCol); res != 1)
            return res;
        if (int res = track(part.m_lastRow, part.m_lastCol); res != 1)
            return res;
    }
    m_maxRowOutline = std::max(m_maxRowOutline, part.m_maxRowOutline);
    m_size += part.m_size;
    m_tableTail = std::move(part.m_sections[CellTable]);
    return 1;
}

int XLSSheetWriter::writeCellTableRows(int32_t first, int32_t last)
{
    TXLSRowInfoList& rows = m_sheet.RowInfo();
    Block block;
    const TXLSBlobList& table = m_sections[CellTable];
    for (int32_t r = first; r <= last; ++r) {
        const int32_t inBlock = (r - first) % kRowsPerBlock;
        if (inBlock == 0) {
            block = Block{};
            block.firstRow = r;
            block.start = int64_t(table.size());
            if (int res = writeRowRecords(r, std::min(r + kRowsPerBlock - 1, last)); res != 1)
                return res;
        }
        if (rows.entry(r) != nullptr) {
            block.registered[inBlock] = true;
            block.firstCell[inBlock] = int64_t(table.size());
            if (block.lowRow < 0)
                block.lowRow = r;
            block.highRow = r;
            ++block.count;
            if (int res = writeRow(r); res != 1)
                return res;
        }
        if (r == last || inBlock == kRowsPerBlock - 1) {
            block.end = int64_t(table.size());
            if (int res = writeDBCELL(block); res != 1)
                return res;
            m_dbcellPositions.push_back(block.end);
            if (block.count > 0) {
                if (m_indexLowRow < 0 || block.lowRow < m_indexLowRow)
                    m_indexLowRow = block.lowRow;
                m_indexHighRow = std::max(m_indexHighRow, block.highRow);
            }
        }
    }
    return 1;
}

int XLSSheetWriter::writeRowRecords(int32_t from, int32_t to)
{
    TXLSRowInfoList& rows = m_sheet.RowInfo();
    XLSRecordWriter w = writer(CellTable);
    for (int32_t r = from; r <= to; ++r) {
        const TXLSRowInfo* e = rows.entry(r);
        if (e == nullptr)
            continue;
        uint16_t flags = 0x0100;
        uint16_t xf = kXLSDefaultXF;
        if (e->hasFormat) {
            flags |= 0x0080;
            xf = writtenXF(e->xf);
        }
        if (e->hidden)
            flags |= 0x0020;
        if (e->customHeight && !e->hidden && e->explicitHeight)
            flags |= 0x0040;
        flags |= e->outline & 7;
        const int level = rows.outlineLevel(r);
        const int above = r == 0 ? 1 : rows.outlineLevel(r - 1);
        const int below = rows.outlineLevel(r + 1);
        if (level != above || level != below)
            flags |= 0x0010;
        m_maxRowOutline = std::max<int>(m_maxRowOutline, e->outline & 7);

        w.begin(biff::ROW, 16);
        w.u16(uint16_t(r));
        w.u16(e->firstCol < 0 ? 0 : uint16_t(std::min(e->firstCol, kMaxCol)));
        w.u16(e->lastCol < 0 ? 0 : uint16_t(std::min(e->lastCol, kMaxCol) + 1));
        w.u16(e->customHeight ? e->height : kDefaultRowHeight);
        w.u16(0).u16(0);
        w.u16(flags);
        w.u16(xf);
        w.end();
    }
    return 1;
}

int XLSSheetWriter::writeDBCELL(const Block& block)
{
    XLSRecordWriter w = writer(CellTable);
    if (block.count == 0) {
        w.begin(biff::DBCELL, 4);
        w.u32(0);
        return w.end();
    }
    w.begin(biff::DBCELL, 4 + 2 * std::size_t(block.count));
    w.u32(uint32_t(block.end - block.start));
    // Each row's first cell, measured for the first row from where a second ROW record would begin and for
    // later rows from the previous row's first cell; an offset past 16 bits ends the usable ones.
    int64_t previous = block.start + int64_t(kRowRecordSize);
    bool overflow = false;
    for (int i = 0; i < kRowsPerBlock; ++i) {
        if (!block.registered[i])
            continue;
        const int64_t offset = block.firstCell[i] - previous;
        if (offset < 0 || offset > 0xFFFF)
            overflow = true;
        w.u16(overflow ? 0 : uint16_t(offset));
        previous = block.firstCell[i];
    }
    return w.end();
}

double XLSSheetWriter::cellNumber(int32_t row, const TXLSCellRef& cell) const
{
    double x = cell.number;
    TXLSWorkbook& book = m_sheet.Workbook();
    if (book.Date1904()) {
        // The cell's own format or the one it inherits, read without the store's look-up cache.
        const TXLSCellHeap& heap = m_sheet.CellHeap();
        const int32_t format = cell.xf > 0 ? cell.xf : heap.inheritedFormat(row, cell.col());
        const bool isDate = cell.kind == TXLSCellKind::Date || book.XFs().IsDateFormat(format);
        if (isDate)
            x = x >= kDate1904Offset ? x - kDate1904Offset : 0.0;
    }
    return x;
}

int XLSSheetWriter::writeRKRun(int32_t row)
{
    XLSRecordWriter w = writer(CellTable);
    const std::size_t n = m_rkRun.xfs.size();
    // The run's cells are neighbours in one row: its first and last cell decide the used range.
    if (int res = track(row, m_rkRun.firstCol); res != 1)
        return res;
    if (int res = track(row, m_rkRun.firstCol + int32_t(n) - 1); res != 1)
        return res;
    if (n == 1) {
        w.begin(biff::RK, 10);
        w.u16(uint16_t(row)).u16(uint16_t(m_rkRun.firstCol)).u16(writtenXF(m_rkRun.xfs[0])).u32(m_rkRun.rks[0]);
    } else {
        w.begin(biff::MULRK, 6 + 6 * n);
        w.u16(uint16_t(row)).u16(uint16_t(m_rkRun.firstCol));
        // The cell entries (format, RK value) are laid out in one buffer and appended at once.
        m_scratch.resize(6 * n);
        uint8_t* p = m_scratch.data();
        for (std::size_t i = 0; i < n; ++i, p += 6) {
            const uint16_t xf = writtenXF(m_rkRun.xfs[i]);
            const uint32_t rk = m_rkRun.rks[i];
            p[0] = uint8_t(xf);
            p[1] = uint8_t(xf >> 8);
            p[2] = uint8_t(rk);
            p[3] = uint8_t(rk >> 8);
            p[4] = uint8_t(rk >> 16);
            p[5] = uint8_t(rk >> 24);
        }
        w.bytes(m_scratch.data(), m_scratch.size());
        w.u16(uint16_t(m_rkRun.firstCol + int32_t(n) - 1));
    }
    m_rkRun.clear();
    return w.end();
}

int XLSSheetWriter::writeBlankRun(int32_t row)
{
    const std::size_t n = m_blankRun.xfs.size();
    if (n == 1 && m_blankRun.xfs[0] <= 0) { // a blank cell without a format of its own needs no record
        m_blankRun.clear();
        return 1;
    }
    if (int res = track(row, m_blankRun.firstCol); res != 1)
        return res;
    if (int res = track(row, m_blankRun.firstCol + int32_t(n) - 1); res != 1)
        return res;
    XLSRecordWriter w = writer(CellTable);
    if (n == 1) {
        w.begin(biff::BLANK, 6);
        w.u16(uint16_t(row)).u16(uint16_t(m_blankRun.firstCol)).u16(writtenXF(m_blankRun.xfs[0]));
    } else {
        w.begin(biff::MULBLANK, 6 + 2 * n);
        w.u16(uint16_t(row)).u16(uint16_t(m_blankRun.firstCol));
        for (int32_t xf : m_blankRun.xfs)
            w.u16(writtenXF(xf));
        w.u16(uint16_t(m_blankRun.firstCol + int32_t(n) - 1));
    }
    m_blankRun.clear();
    return w.end();
}

namespace {

// A cell record of at most 14 data bytes, built in place.
struct SmallRecord {
    uint8_t bytes[kXLSRecordHeaderSize + 14];
    std::size_t size = 0;

    SmallRecord& begin(uint16_t number, uint16_t length)
    {
        size = 0;
        return u16(number).u16(length);
    }
    SmallRecord& u8(uint8_t v)
    {
        bytes[size++] = v;
        return *this;
    }
    SmallRecord& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    SmallRecord& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    SmallRecord& f64(double v)
    {
        const uint64_t bits = std::bit_cast<uint64_t>(v);
        return u32(uint32_t(bits)).u32(uint32_t(bits >> 32));
    }
};

} // namespace

// One cell record outside any run: LABELSST, NUMBER, BOOLERR or BLANK (skipped without a format).
// A formula cell has no token bytes in this model (no formula engine is attached), so it is written as a
// blank cell with its format.
int XLSSheetWriter::writeSingleCell(int32_t row, const TXLSCellRef& cell, bool allowRK)
{
    const uint16_t col = uint16_t(cell.col());
    const uint16_t xf = writtenXF(cell.xf);
    SmallRecord w;
    switch (cell.kind) {
    case TXLSCellKind::Text: {
        const int32_t sst = m_sheet.Workbook().Strings().GetSSTIndex(cell.textIndex);
        w.begin(biff::LABELSST, 10);
        w.u16(uint16_t(row)).u16(col).u16(xf).u32(uint32_t(sst));
        break;
    }
    case TXLSCellKind::Number:
    case TXLSCellKind::Date: {
        const double x = cellNumber(row, cell);
        const auto rk = (allowRK && cell.kind == TXLSCellKind::Number) ? EncodeRK(x) : std::nullopt;
        if (rk) {
            w.begin(biff::RK, 10);
            w.u16(uint16_t(row)).u16(col).u16(xf).u32(*rk);
        } else {
            w.begin(biff::NUMBER, 14);
            w.u16(uint16_t(row)).u16(col).u16(xf).f64(x);
        }
        break;
    }
    case TXLSCellKind::Boolean:
        w.begin(biff::BOOLERR, 8);
        w.u16(uint16_t(row)).u16(col).u16(xf).u8(cell.number > 0.0 ? 1 : 0).u8(0);
        break;
    case TXLSCellKind::Blank:
    case TXLSCellKind::Formula:
        if (cell.xf <= 0) // a blank without a format of its own needs no record
            return 1;
        w.begin(biff::BLANK, 6);
        w.u16(uint16_t(row)).u16(col).u16(xf);
        break;
    }
    if (int res = track(row, cell.col()); res != 1)
        return res;
    // A cell record is far below the record data limit: it goes to the cell table as it is.
    m_sections[CellTable].append(w.bytes, w.size);
    m_size += int64_t(w.size);
    return 1;
}

int XLSSheetWriter::writeMergedArea(int32_t row, const TXLSCellRef& anchor)
{
    const TXLSCellHeap& heap = m_sheet.CellHeap();
    const TXLSMergeInfo* info = heap.mergeInfo(row, anchor.col());
    const int32_t lastRow = std::min(row + std::max(info ? info->rows : 1, 1) - 1, kMaxRow);
    const int32_t lastCol = std::min(anchor.col() + std::max(info ? info->cols : 1, 1) - 1, kMaxCol);

    if (int res = writeSingleCell(row, anchor, false); res != 1)
        return res;
    XLSRecordWriter w = writer(CellTable);
    for (int32_t r = row; r <= lastRow; ++r) {
        for (int32_t c = anchor.col(); c <= lastCol; ++c) {
            if (r == row && c == anchor.col())
                continue;
            const TXLSCellRef* stored = heap.peek(r, c);
            const int32_t format = stored ? stored->xf : anchor.xf;
            if (format <= 0)
                continue;
            const uint16_t xf = writtenXF(format);
            if (int res = track(r, c); res != 1)
                return res;
            w.begin(biff::BLANK, 6);
            w.u16(uint16_t(r)).u16(uint16_t(c)).u16(xf);
            w.end();
        }
    }
    if (lastRow == row && lastCol == anchor.col())
        return 1;
    w.begin(biff::MERGEDCELLS, 10);
    w.u16(1).u16(uint16_t(row)).u16(uint16_t(lastRow)).u16(uint16_t(anchor.col())).u16(uint16_t(lastCol));
    return w.end();
}

int XLSSheetWriter::writeRow(int32_t row)
{
    const TXLSCellHeap& heap = m_sheet.CellHeap();
    heap.collectRow(row, kMaxCol, m_rowCells);
    const std::size_t count = m_rowCells.size();
    for (std::size_t i = 0; i < count; ++i) {
        const TXLSCellRef* cell = m_rowCells[i];
        const TXLSCellRef* next = i + 1 < count ? m_rowCells[i + 1] : nullptr;
        int res = 1;
        if (cell->merged()) {
            res = flushRK(row);
            if (res == 1)
                res = flushBlank(row);
            const TXLSMergeInfo* info = heap.mergeInfo(row, cell->col());
            if (res == 1 && info != nullptr && info->isAnchor(row, cell->col()))
                res = writeMergedArea(row, *cell);
        } else if (cell->kind == TXLSCellKind::Number) {
            res = flushBlank(row);
            const auto rk = EncodeRK(cellNumber(row, *cell));
            if (res == 1 && rk) {
                if (m_rkRun.empty())
                    m_rkRun.firstCol = cell->col();
                m_rkRun.xfs.push_back(cell->xf);
                m_rkRun.rks.push_back(*rk);
            } else if (res == 1) {
                res = flushRK(row);
                if (res == 1)
                    res = writeSingleCell(row, *cell, false);
            }
        } else if (cell->kind == TXLSCellKind::Blank) {
            res = flushRK(row);
            if (m_blankRun.empty())
                m_blankRun.firstCol = cell->col();
            m_blankRun.xfs.push_back(cell->xf);
        } else {
            res = flushRK(row);
            if (res == 1)
                res = flushBlank(row);
            if (res == 1)
                res = writeSingleCell(row, *cell, false);
        }
        if (res == 1 && (next == nullptr || next->col() != cell->col() + 1)) {
            res = flushRK(row);
            if (res == 1)
                res = flushBlank(row);
        }
        if (res != 1)
            return res;
    }
    return 1;
}

// ---- settings ---------------------------------------------------------------------------------------

int XLSSheetWriter::writeColumnInfo()
{
    const TXLSColumnInfoList& cols = m_sheet.ColumnInfo();
    XLSRecordWriter w = writer(SettingsSection);
    int32_t c = 0;
    while (c <= kMaxCol) {
        const TXLSColumnInfo* e = cols.entry(c);
        if (e == nullptr) {
            ++c;
            continue;
        }
        int32_t end = c;
        while (end + 1 <= kMaxCol) {
            const TXLSColumnInfo* n = cols.entry(end + 1);
            if (n == nullptr || !TXLSColumnInfoList::equal(*e, *n))
                break;
            ++end;
        }
        const int32_t lastWritten = (end == kMaxCol && end > c) ? kMaxCol + 1 : end;
        m_maxColOutline = std::max<int>(m_maxColOutline, e->outline & 7);
        w.begin(biff::COLINFO, 12);
        w.u16(uint16_t(c)).u16(uint16_t(lastWritten)).u16(e->width).u16(writtenXF(e->xf));
        w.u16(uint16_t((e->outline & 7) << 8 | (e->hidden ? 1 : 0) | 0x0002));
        w.u16(2);
        w.end();
        c = end + 1;
    }
    return 1;
}

int XLSSheetWriter::writeSettings()
{
    XLSRecordWriter w = writer(SettingsSection);
    w.begin(kCALCMODE, 2).u16(1).end();
    w.begin(kCALCCOUNT, 2).u16(100).end();
    w.begin(kREFMODE, 2).u16(1).end();
    w.begin(kITERATION, 2).u16(0).end();
    w.begin(kDELTA, 8).f64(0.001).end();
    w.begin(kSAVERECALC, 2).u16(1).end();
    w.begin(kDEFCOLWIDTH, 2).u16(8).end();
    writeColumnInfo();

    const TXLSRowInfo& def = m_sheet.RowInfo().defaultEntry();
    w.begin(biff::DEFAULTROWHEIGHT, 4).u16(0).u16(def.customHeight ? def.height : kDefaultRowHeight).end();
    const uint16_t printGridlines = 0;
    w.begin(kPRINTHEADERS, 2).u16(0).end();
    w.begin(kPRINTGRIDLINES, 2).u16(printGridlines).end();
    w.begin(kGRIDSET, 2).u16(uint16_t(1 - printGridlines)).end();

    w.begin(biff::GUTS, 8);
    w.u16(uint16_t(m_maxRowOutline * kOutlineGutter)).u16(uint16_t(m_maxColOutline * kOutlineGutter));
    w.u16(uint16_t(m_maxRowOutline ? m_maxRowOutline + 1 : 0)).u16(uint16_t(m_maxColOutline ? m_maxColOutline + 1 : 0));
    w.end();

    const TXLSOutline* outline = m_sheet.OutlineIfAny();
    const TXLSOutline defaults;
    if (outline == nullptr)
        outline = &defaults;
    uint16_t wsbool = 0x0401;
    if (outline->SummaryRow() == 1)
        wsbool |= 0x0040;
    if (outline->SummaryColumn() == 1)
        wsbool |= 0x0080;
    w.begin(biff::WSBOOL, 2).u16(wsbool).end();

    w.begin(kSETUP, 34);
    w.u16(0).u16(100).u16(1).u16(0).u16(0); // paper, scale, first page, fit width, fit height
    w.u16(0x0002);                          // portrait
    w.u16(600).u16(600);                    // resolution
    w.f64(0.5).f64(0.5);                    // header and footer margins, inches
    w.u16(1);                               // copies
    w.end();

    w.begin(biff::DIMENSIONS, 14);
    if (m_anyCell)
        w.u32(uint32_t(m_firstRow)).u32(uint32_t(m_lastRow) + 1).u16(uint16_t(m_firstCol)).u16(uint16_t(m_lastCol + 1));
    else
        w.u32(0).u32(0).u16(0).u16(256);
    w.u16(0);
    return w.end();
}

int XLSSheetWriter::writeBOFSection()
{
    XLSRecordWriter w = writer(BOFSection);
    WriteBOF(w, kXLSBOFWorksheet);
    if (m_indexLowRow < 0)
        return 1;
    const std::size_t m = m_dbcellPositions.size();
    const int64_t bofSectionSize = int64_t(m_sections[BOFSection].size()) + 4 + 16 + 4 * int64_t(m);
    const int64_t tableStart = m_bofPosition + bofSectionSize + int64_t(m_sections[SettingsSection].size());
    w.begin(biff::INDEX, 16 + 4 * m);
    w.u32(0).u32(uint32_t(m_indexLowRow)).u32(uint32_t(m_indexHighRow) + 1).u32(0);
    for (int64_t pos : m_dbcellPositions)
        w.u32(uint32_t(tableStart + pos));
    return w.end();
}

// ---- view ---------------------------------------------------------------------------------------------

int XLSSheetWriter::writeView()
{
    XLSRecordWriter w = writer(ViewSection);
    w.begin(kBOTTOMMARGIN, 8).f64(1.0).end();
    w.begin(kTOPMARGIN, 8).f64(1.0).end();
    w.begin(kRIGHTMARGIN, 8).f64(0.75).end();
    w.begin(kLEFTMARGIN, 8).f64(0.75).end();
    w.begin(kVCENTER, 2).u16(0).end();
    w.begin(kHCENTER, 2).u16(0).end();
    // Header and footer texts: this model has none, so both are empty.
    w.begin(kFOOTER, 3).u16(0).u8(1).end();
    w.begin(kHEADER, 3).u16(0).u8(1).end();

    uint16_t flags = kWinHeadings | kWinAutoGridColour | kWinOutlineSymbols | kWinGridlines | kWinZeros;
    if (m_sheet.Selected())
        flags |= kWinSelected;
    if (m_sheet.Visible())
        flags |= kWinVisible;
    w.begin(biff::WINDOW2, 18);
    w.u16(flags).u16(0).u16(0).u16(64).u16(0).u16(0).u16(0).u32(0);
    w.end();

    const TXLSRect& sel = m_sheet.Selection();
    if (sel.firstRow >= 0 && sel.firstRow <= kMaxRow && sel.firstCol >= 0 && sel.firstCol <= kMaxCol) {
        w.begin(biff::SELECTION, 15);
        w.u8(3).u16(uint16_t(sel.firstRow)).u16(uint16_t(sel.firstCol)).u16(0).u16(1);
        w.u16(uint16_t(sel.firstRow)).u16(uint16_t(std::min(sel.lastRow, kMaxRow)));
        w.u8(uint8_t(sel.firstCol)).u8(uint8_t(std::min(sel.lastCol, kMaxCol)));
        w.end();
    }
    const uint16_t stdWidth = m_sheet.ColumnInfo().defaultEntry().width;
    if (stdWidth != kDefaultColumnWidth)
        w.begin(biff::STANDARDWIDTH, 2).u16(stdWidth).end();
    w.begin(biff::EOFRecord, 0);
    return w.end();
}

} // namespace plova::xls
