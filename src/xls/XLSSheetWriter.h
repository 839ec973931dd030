// Builds one worksheet's BIFF8 substream in five sections and writes it.
//
// Sections, in stream order: BOF and INDEX; sheet settings (calculation, COLINFO, row default, print
// settings, DIMENSIONS); the cell table in row blocks of 32 rows, each closed by DBCELL; drawing objects
// (none in this model); the view records (margins, header, footer, WINDOW2, SELECTION) and EOF.
// build() produces everything in memory, so the substream's exact size is known before anything is
// written and the INDEX record can carry the absolute positions of the DBCELL records.
#pragma once

#include "xls/XLSBlob.h"
#include "xls/XLSRecordWriter.h"

#include <array>
#include <cstdint>
#include <vector>

namespace plova::xls {

class TXLSWorksheet;
struct TXLSCellRef;

/// Cell and sheet record numbers (BIFF8).
namespace biff {
inline constexpr uint16_t BOF = 0x0809;
inline constexpr uint16_t EOFRecord = 0x000A;
inline constexpr uint16_t INDEX = 0x020B;
inline constexpr uint16_t DBCELL = 0x00D7;
inline constexpr uint16_t ROW = 0x0208;
inline constexpr uint16_t BLANK = 0x0201;
inline constexpr uint16_t MULBLANK = 0x00BE;
inline constexpr uint16_t NUMBER = 0x0203;
inline constexpr uint16_t RK = 0x027E;
inline constexpr uint16_t MULRK = 0x00BD;
inline constexpr uint16_t LABELSST = 0x00FD;
inline constexpr uint16_t BOOLERR = 0x0205;
inline constexpr uint16_t MERGEDCELLS = 0x00E5;
inline constexpr uint16_t COLINFO = 0x007D;
inline constexpr uint16_t DIMENSIONS = 0x0200;
inline constexpr uint16_t WINDOW2 = 0x023E;
inline constexpr uint16_t SELECTION = 0x001D;
inline constexpr uint16_t GUTS = 0x0080;
inline constexpr uint16_t WSBOOL = 0x0081;
inline constexpr uint16_t DEFAULTROWHEIGHT = 0x0225;
inline constexpr uint16_t STANDARDWIDTH = 0x0099;
} // namespace biff

/// BOF type words.
inline constexpr uint16_t kXLSBOFGlobals = 0x0005;
inline constexpr uint16_t kXLSBOFWorksheet = 0x0010;

/// Appends a BIFF8 BOF record of the given type.
int WriteBOF(XLSRecordWriter& w, uint16_t type);

class XLSSheetWriter {
public:
    enum Section { BOFSection = 0, SettingsSection, CellTable, DrawingSection, ViewSection, SectionCount };

    /// @param bofPosition absolute position of the sheet's BOF record in the workbook stream.
    XLSSheetWriter(TXLSWorksheet& sheet, int64_t bofPosition);

    /// Builds the five sections. @return 1, or the first failing step's result (-2: a cell outside the
    /// model's grid).
    int build();
    /// Writes the sections in order. @return 1, or -1 on a short write.
    int write(TXLSByteSink& sink) const;

    /// Sheets with at least this many row entries have their cell table written in two halves at once,
    /// the second on another thread (the file is the same either way).
    static inline int32_t ParallelRows = 4096;

    /// Size of the whole substream in bytes (after build()).
    int64_t size() const { return m_size; }
    int64_t bofPosition() const { return m_bofPosition; }
    /// A section's records; the cell table of a sheet written in two halves continues in tableTail().
    const TXLSBlobList& section(Section s) const { return m_sections[s]; }
    const TXLSBlobList& tableTail() const { return m_tableTail; }
    /// Releases the section buffers.
    void release();

private:
    struct Block;
    struct Run {
        int32_t firstCol = -1;
        std::vector<int32_t> xfs; // stored format indexes

        std::vector<uint32_t> rks;
        bool empty() const { return xfs.empty(); }
        /// Empties the run and keeps its buffers for the next one.
        void clear()
        {
            firstCol = -1;
            xfs.clear();
            rks.clear();
        }
    };

    XLSRecordWriter writer(Section s) { return XLSRecordWriter(m_sections[s], m_size); }
    uint16_t writtenXF(int32_t xf) const;
    uint16_t lookUpWrittenXF(int32_t xf) const;
    int track(int32_t row, int32_t col);

    int writeCellTable();
    /// The row blocks of rows first..last (first starts a block) into the cell table.
    int writeCellTableRows(int32_t first, int32_t last);
    int writeRowRecords(int32_t from, int32_t to);
    int writeRow(int32_t row);
    int writeDBCELL(const Block& block);
    int writeMergedArea(int32_t row, const TXLSCellRef& anchor);
    int writeSingleCell(int32_t row, const TXLSCellRef& cell, bool allowRK);
    // Inline: every cell asks, most runs are empty.
    int flushRK(int32_t row) { return m_rkRun.empty() ? 1 : writeRKRun(row); }
    int flushBlank(int32_t row) { return m_blankRun.empty() ? 1 : writeBlankRun(row); }
    int writeRKRun(int32_t row);
    int writeBlankRun(int32_t row);
    double cellNumber(int32_t row, const TXLSCellRef& cell) const;

    int writeSettings();
    int writeColumnInfo();
    int writeBOFSection();
    int writeView();

    TXLSWorksheet& m_sheet;
    int64_t m_bofPosition;
    int64_t m_size = 0;
    std::array<TXLSBlobList, SectionCount> m_sections;
    TXLSBlobList m_tableTail; // the second half of a cell table written in two halves

    // Used range of the cells written.
    bool m_anyCell = false;
    int32_t m_firstRow = 0, m_lastRow = 0, m_firstCol = 0, m_lastCol = 0;
    // DBCELL index: cell-table positions of the DBCELL records, lowest and highest registered row.
    std::vector<int64_t> m_dbcellPositions;
    int32_t m_indexLowRow = -1, m_indexHighRow = -1;
    int m_maxRowOutline = 0;
    int m_maxColOutline = 0;
    Run m_rkRun, m_blankRun;
    std::vector<uint8_t> m_scratch; // a MULRK record's cell entries
    std::vector<const TXLSCellRef*> m_rowCells; // the row being written
    // The last format index given to writtenXF and its answer.
    static constexpr int32_t kNoXF = INT32_MIN;
    mutable int32_t m_lastXF = kNoXF;
    mutable uint16_t m_lastWrittenXF = 0;
};

} // namespace plova::xls
