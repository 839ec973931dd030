// Cell store of one worksheet: only written positions are stored, grouped in blocks of 64
// neighbouring columns of one row; a block is named by the key row * 256 + column / 64, and blocks
// are walked in key order.
//
// Layout choice: a block holds its 64 cells inline (16 bytes each) with an occupancy mask, so a
// stored cell costs 16 bytes plus its share of the block; merge data and formula objects are rare
// and live in side tables keyed by position. Blocks are found through a row directory (pages of 256
// rows, each row with the blocks of its first 256 columns inline and a table for wider rows), so a
// look-up is two array steps whatever the sheet's size. Blocks are carved from large areas, one
// after the other, and a freed block is reused. Cells are handed out as TXLSCellRef pointers, which
// stay valid until the cell is deleted (blocks never move).
#pragma once

#include <cstdint>
#include <vector>
#include <memory>
#include <optional>
#include <unordered_map>

namespace plova::xls {

class TXLSRowInfoList;
struct TXLSRowInfo;
class TXLSColumnInfoList;

/// Grid limits (0-based).
inline constexpr int32_t kXLSMaxRow = 0xFFFFF;  // 1,048,575
inline constexpr int32_t kXLSMaxCol = 0x3FFF;   // 16,383
/// Limits of the Excel 97-2003 grid, used to recognise whole rows and whole columns.
inline constexpr int32_t kXLSMaxRow97 = 65535;
inline constexpr int32_t kXLSMaxCol97 = 255;

/// The default cell format; 0 stands for it in every format operation.
inline constexpr int32_t kXLSDefaultXF = 15;

/// Value kinds of a stored cell.
enum class TXLSCellKind : uint8_t { Blank = 0, Text = 1, Number = 2, Date = 3, Boolean = 4, Formula = 5 };

/// A compiled formula owned by its cell. The model never compiles formulas on the export road;
/// the interface exists so that a formula engine can be attached.
class TXLSFormula {
public:
    virtual ~TXLSFormula() = default;
};

/// Callbacks through which the store keeps the format and string use counts exact.
class IXLSCellRefCounter {
public:
    virtual ~IXLSCellRefCounter() = default;
    virtual void xfAddRef(int32_t xf) = 0;
    virtual void xfRelease(int32_t xf) = 0;
    virtual void textRelease(int32_t textIndex) = 0;
};

/// One stored cell: 16 bytes. The row is known from the block (and from every walk); the column is
/// kept in the cell so that a walk can continue from a cell pointer.
struct TXLSCellRef {
    union {
        double number;      // Number, Date, Boolean (1.0 / 0.0)
        int32_t textIndex;  // Text: index in the shared string table
    };
    int32_t xf = 0;         // own cell format; 0 = none of its own
    uint16_t column = 0;    // 0-based column
    TXLSCellKind kind = TXLSCellKind::Blank;
    uint8_t flags = 0;      // kMerged

    static constexpr uint8_t kMerged = 1;

    TXLSCellRef() : number(0.0) {}
    bool merged() const { return (flags & kMerged) != 0; }
    int32_t col() const { return column; }
};
static_assert(sizeof(TXLSCellRef) == 16, "a stored cell is meant to take 16 bytes");

/// Merge data of a cell inside a merged area.
struct TXLSMergeInfo {
    int32_t anchorRow = 0;  // the area's top-left cell
    int32_t anchorCol = 0;
    int32_t rows = 0;       // on the anchor: size of the area
    int32_t cols = 0;
    bool isAnchor(int32_t row, int32_t col) const { return row == anchorRow && col == anchorCol; }
};

/// 64 cells of one row: columns (key % 256) * 64 .. + 63.
struct TXLSCellBlock {
    int32_t key = 0;
    int32_t count = 0;       // occupied slots
    uint64_t occupied = 0;   // bit n: slot n holds a cell
    TXLSCellRef slots[64];

    bool has(int slot) const { return (occupied >> slot) & 1u; }
};

/// A cell taken out of the store with what belongs to it, ready to be placed elsewhere. Its text and
/// format uses stay with it.
struct TXLSDetachedCell {
    TXLSCellRef cell;
    std::unique_ptr<TXLSFormula> formula;
    std::optional<TXLSMergeInfo> merge;
};

/// Stored extent of a sheet (0-based); spans are 0 while nothing is stored.
struct TXLSExtent {
    int32_t firstRow = 0, lastRow = 0, rowSpan = 0;
    int32_t firstCol = 0, lastCol = 0, colSpan = 0;
};

/// The cell store. Works together with the sheet's row and column tables: creating a cell reads the
/// position's effective format from them and widens the row entry's stored columns; deleting narrows
/// them again.
class TXLSCellHeap {
public:
    TXLSCellHeap(TXLSRowInfoList& rows, TXLSColumnInfoList& cols, IXLSCellRefCounter& refs);
    ~TXLSCellHeap();
    TXLSCellHeap(const TXLSCellHeap&) = delete;
    TXLSCellHeap& operator=(const TXLSCellHeap&) = delete;

    static int32_t blockKey(int32_t row, int32_t col) { return row * 256 + col / 64; }

    /// The cell at a position, or nullptr. Only the lookup cache changes.
    [[gnu::always_inline]] TXLSCellRef* find(int32_t row, int32_t col) {
        // Inline for the cached block: formatting a cell looks it up once per attribute.
        if (uint32_t(row) > uint32_t(kXLSMaxRow) || uint32_t(col) > uint32_t(kXLSMaxCol)) return nullptr;
        const int32_t key = blockKey(row, col);
        TXLSCellBlock* b = key == m_cacheKey  ? m_cache
                           : key == m_prevKey ? m_prev
                                              : findBlockOutOfLine(row, col >> 6);
        if (!b) return nullptr;
        const int slot = col & 63;
        return b->has(slot) ? &b->slots[slot] : nullptr;
    }
    /// The cell at a position when its block is one of the two cached ones, else nullptr (whether or not
    /// the cell exists): a look-up that calls nothing, for fast paths that fall back to find.
    [[gnu::always_inline]] TXLSCellRef* findCached(int32_t row, int32_t col) {
        if (uint32_t(row) > uint32_t(kXLSMaxRow) || uint32_t(col) > uint32_t(kXLSMaxCol)) return nullptr;
        const int32_t key = blockKey(row, col);
        TXLSCellBlock* b = key == m_cacheKey ? m_cache : key == m_prevKey ? m_prev : nullptr;
        const int slot = col & 63;
        return b && b->has(slot) ? &b->slots[slot] : nullptr;
    }
    /// The cell at a position, created blank with the position's effective format when missing.
    [[gnu::always_inline]] TXLSCellRef* findOrCreate(int32_t row, int32_t col) {
        if (TXLSCellRef* c = find(row, col)) return c;
        return create(row, col);
    }
    /// Deletes the cell at a position (releasing its text and format references); no-op when absent.
    void remove(int32_t row, int32_t col);

    /// Takes a cell out of its slot without giving back its uses (cells that move); the extent and the
    /// row entry follow as for a deletion. Nothing when the position holds no cell.
    std::optional<TXLSDetachedCell> detach(int32_t row, int32_t col);
    /// Deletes whatever the position holds, then stores the cell there (column updated; merge data
    /// kept as it is), widening the extent and the row entry as for a new cell.
    TXLSCellRef* place(int32_t row, int32_t col, TXLSDetachedCell cell);

    /// Read-only look-ups that leave the look-up cache alone, so several threads may read one sheet at
    /// once (the writer does) while nobody changes it.
    const TXLSCellRef* peek(int32_t row, int32_t col) const {
        if (uint32_t(row) > uint32_t(kXLSMaxRow) || uint32_t(col) > uint32_t(kXLSMaxCol)) return nullptr;
        const RowBlocks* r = rowBlocks(row);
        const TXLSCellBlock* b = r ? r->at(col >> 6) : nullptr;
        return b && b->has(col & 63) ? &b->slots[col & 63] : nullptr;
    }
    /// Replaces @p out with the stored cells of a row up to column @p lastCol, in column order.
    void collectRow(int32_t row, int32_t lastCol, std::vector<const TXLSCellRef*>& out) const;

    /// Walks: the stored cell of a row with the smallest column, and the next one after a cell.
    TXLSCellRef* firstInRow(int32_t row);
    TXLSCellRef* nextInRow(int32_t row, const TXLSCellRef* cell);
    /// First stored cell of a row at or after a column (nullptr when none).
    TXLSCellRef* firstInRowFrom(int32_t row, int32_t col);
    /// Last stored cell of a row before a column (nullptr when none).
    TXLSCellRef* lastInRowBefore(int32_t row, int32_t col);

    /// Format a new cell at a position starts with: the row's format when the row carries one,
    /// else the column's (15 by default).
    int32_t inheritedFormat(int32_t row, int32_t col) const;  // defined inline in XLSRowColInfo.h

    const TXLSExtent& extent() const { return m_extent; }
    int32_t cellCount() const { return m_cellCount; }
    int32_t blockCount() const { return m_blockCount; }

    /// Releases a text cell's string reference, frees a formula, and makes the cell blank. Inline: every
    /// value assignment starts with it, most often on a new cell that holds nothing to release.
    void makeBlank(int32_t row, TXLSCellRef& cell) {
        if (cell.kind == TXLSCellKind::Text || cell.kind == TXLSCellKind::Formula) releaseContent(row, cell);
        cell.kind = TXLSCellKind::Blank;
        cell.number = 0.0;
    }
    /// Formula of a formula cell (nullptr for other kinds).
    TXLSFormula* formula(int32_t row, const TXLSCellRef& cell) const;
    /// Gives a cell a formula (kind Formula); the cell must be blank.
    void setFormula(int32_t row, TXLSCellRef& cell, std::unique_ptr<TXLSFormula> f);

    /// Merge data of a merged cell (nullptr when the cell is not merged).
    const TXLSMergeInfo* mergeInfo(int32_t row, int32_t col) const;
    /// Marks a stored cell merged with the given data.
    void setMerge(int32_t row, TXLSCellRef& cell, const TXLSMergeInfo& info);
    /// Removes a cell's merge data and flag.
    void clearMerge(int32_t row, TXLSCellRef& cell);

    /// Calls @p f with every block in key order (for tests and whole-sheet walks).
    template <class F>
    void forEachBlock(F&& f) const {
        for (const auto& page : m_pages) {
            if (!page) continue;
            for (const RowBlocks& r : page->rows) {
                const int n = r.wide ? kBlocksPerRow : kInlineBlocks;
                for (int i = 0; i < n; ++i)
                    if (const TXLSCellBlock* b = r.at(i)) f(*b);
            }
        }
    }

private:
    void releaseContent(int32_t row, const TXLSCellRef& cell);
    static constexpr int kRowPageBits = 8;                        // 256 rows a directory page
    static constexpr int kRowPages = (kXLSMaxRow + 1) >> kRowPageBits;
    static constexpr int kBlocksPerRow = (kXLSMaxCol + 1) / 64;  // 256
    static constexpr int kInlineBlocks = 4;                       // columns 0-255

    /// The blocks of one row: the first four inline, the rest in a table made when a row first
    /// reaches column 256.
    struct RowBlocks {
        TXLSCellBlock* low[kInlineBlocks] = {};
        std::unique_ptr<TXLSCellBlock*[]> wide;  // kBlocksPerRow entries; [0..3] unused
        TXLSCellBlock* at(int i) const { return i < kInlineBlocks ? low[i] : (wide ? wide[i] : nullptr); }
    };
    struct RowPage {
        RowBlocks rows[1 << kRowPageBits];
    };
    /// One area blocks are carved from.
    struct BlockArea {
        TXLSCellBlock* blocks;
        size_t capacity;
        size_t bytes;
    };

    static uint64_t posKey(int32_t row, int32_t col) { return (uint64_t(uint32_t(row)) << 14) | uint32_t(col); }
    RowBlocks* rowBlocks(int32_t row) const {
        const RowPage* p = m_pages[static_cast<size_t>(row >> kRowPageBits)].get();
        return p ? const_cast<RowBlocks*>(&p->rows[row & ((1 << kRowPageBits) - 1)]) : nullptr;
    }
    /// Block @p index (column / 64) of a row, or nullptr; the found block becomes the cached one.
    TXLSCellBlock* findBlock(int32_t row, int index) {
        if (uint32_t(row) > uint32_t(kXLSMaxRow) || uint32_t(index) >= uint32_t(kBlocksPerRow)) return nullptr;
        const RowBlocks* r = rowBlocks(row);
        TXLSCellBlock* b = r ? r->at(index) : nullptr;
        if (b) setCache(b);
        return b;
    }
    /// findBlock behind a call, for the look-ups inlined everywhere.
    TXLSCellBlock* findBlockOutOfLine(int32_t row, int index);
    TXLSCellBlock* newBlock(int32_t row, int index);
    void setCache(TXLSCellBlock* b) {
        if (b == m_cache) return;
        m_prev = m_cache;
        m_prevKey = m_cacheKey;
        m_cache = b;
        m_cacheKey = b ? b->key : -1;
    }
    /// Forgets a block that is being freed.
    void dropFromCache(const TXLSCellBlock* b) {
        if (m_cache == b) {
            m_cache = nullptr;
            m_cacheKey = -1;
        }
        if (m_prev == b) {
            m_prev = nullptr;
            m_prevKey = -1;
        }
    }
    TXLSCellRef* lowestIn(TXLSCellBlock* b, int fromSlot);
    void widenExtent(int32_t row, int32_t col);
    void narrowAfterRemoval(int32_t row, int32_t col);
    void freeSlot(TXLSCellBlock* b, int slot);
    TXLSCellRef* occupy(int32_t row, int32_t col);
    /// occupy with the row's entry already at hand (nullptr for a row outside the grid).
    TXLSCellRef* occupyIn(int32_t row, int32_t col, TXLSRowInfo* r);
    /// findOrCreate for a missing cell.
    TXLSCellRef* create(int32_t row, int32_t col);

    TXLSRowInfoList& m_rows;
    TXLSColumnInfoList& m_cols;
    IXLSCellRefCounter& m_refs;
    std::vector<std::unique_ptr<RowPage>> m_pages;  // kRowPages entries, made on first use
    std::vector<BlockArea> m_areas;
    size_t m_areaUsed = 0;                          // blocks carved from the last area
    std::vector<TXLSCellBlock*> m_freeBlocks;
    int32_t m_blockCount = 0;

    // Look-up cache: the last block found or made, and the one before it (formatting a cell reads its
    // neighbour in the row above and comes straight back).
    int32_t m_cacheKey = -1;
    TXLSCellBlock* m_cache = nullptr;
    int32_t m_prevKey = -1;
    TXLSCellBlock* m_prev = nullptr;
    int32_t m_cellCount = 0;
    TXLSExtent m_extent;
    std::unordered_map<uint64_t, TXLSMergeInfo> m_merges;
    std::unordered_map<uint64_t, std::unique_ptr<TXLSFormula>> m_formulas;
};

}  // namespace plova::xls
