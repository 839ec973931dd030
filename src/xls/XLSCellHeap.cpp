/*
 * Implements the sheet's cell store: blocks of 64 cells of one row, reached through a paged row
 * directory and carved from growing areas, with emptied blocks kept on a free list for reuse.
 * Creating a cell occupies a slot, then widens the sheet extent and the row entry's first and last
 * column. Removing one releases its text, formula, format and merge uses, frees the slot, and then
 * narrows the row entry and the extent by searching the remaining cells. Formulas and merge data
 * live in hash maps keyed by posKey. Every block found or made becomes the cached one, and a block
 * being freed is dropped from the cache before it can be reused.
 */
#include "xls/XLSCellHeap.h"

#include <algorithm>
#include <bit>

#include "platform/LargeMemory.h"
#include "xls/XLSRowColInfo.h"

namespace plova::xls {

// The directory starts with kRowPages null pages: (0xFFFFF + 1) >> 8 = 4096, each made on first
// use.
TXLSCellHeap::TXLSCellHeap(TXLSRowInfoList& rows, TXLSColumnInfoList& cols, IXLSCellRefCounter& refs)
    : m_rows(rows), m_cols(cols), m_refs(refs), m_pages(kRowPages) {}

// The string table and the format table go with the workbook, so nothing is released one by one.
TXLSCellHeap::~TXLSCellHeap() {
    // Freed blocks lie inside these areas, so releasing the areas covers them; the formula and
    // merge maps free their own entries.
    for (const BlockArea& a : m_areas) platform::FreeLarge(a.blocks, a.bytes);
}

TXLSCellBlock* TXLSCellHeap::findBlockOutOfLine(int32_t row, int index) { return findBlock(row, index); }

// Precondition: the row holds no block at this index, since the directory slot is overwritten. A
// block from the free list is reused before new area space is carved.
TXLSCellBlock* TXLSCellHeap::newBlock(int32_t row, int index) {
    TXLSCellBlock* b;
    if (!m_freeBlocks.empty()) {
        b = m_freeBlocks.back();
        m_freeBlocks.pop_back();
    } else {
        if (m_areas.empty() || m_areaUsed == m_areas.back().capacity) {
            // Areas double from 16 blocks to 1024 (about 1 MiB), then come in the platform's large
            // areas, prepared ahead on another thread: a small sheet stays small, a large one is carved
            // from few large areas it does not wait for.
            constexpr size_t kLargeBlocks = platform::kLargeAreaBytes / sizeof(TXLSCellBlock);
            constexpr size_t kLastSmallBlocks = 1024;
            size_t capacity = 16;
            if (!m_areas.empty()) {
                const size_t last = m_areas.back().capacity;
                // Capacities run 16, 32, 64, 128, 256, 512, 1024, and every area after that holds
                // kLargeBlocks.
                capacity = last >= kLastSmallBlocks ? kLargeBlocks : last * 2;
                if (capacity == kLastSmallBlocks) platform::PrepareLargeArea();  // the next one is large
            }
            const size_t bytes = capacity * sizeof(TXLSCellBlock);
            // Reserving before the allocation means push_back cannot throw once the area exists,
            // so the area is never left without an owner.
            m_areas.reserve(m_areas.size() + 1);
            m_areas.push_back({static_cast<TXLSCellBlock*>(platform::AllocateLarge(bytes)), capacity, bytes});
            m_areaUsed = 0;
        }
        // Slot contents are left as they are; only slots whose bit is set in occupied are ever
        // read, and the cell is written by create or place.
        b = &m_areas.back().blocks[m_areaUsed++];
    }
    // Example: row 3, index 4 (columns 256..319) gives key 772; the largest key, 1048575 * 256 +
    // 255, still fits in int32.
    b->key = row * 256 + index;
    b->count = 0;
    b->occupied = 0;

    auto& page = m_pages[static_cast<size_t>(row >> kRowPageBits)];
    if (!page) page = std::make_unique<RowPage>();
    RowBlocks& r = page->rows[row & ((1 << kRowPageBits) - 1)];
    if (index < kInlineBlocks) {
        r.low[index] = b;
    } else {
        // make_unique<T[]> value-initialises, so every entry starts null.
        if (!r.wide) r.wide = std::make_unique<TXLSCellBlock*[]>(kBlocksPerRow);
        r.wide[index] = b;
    }
    ++m_blockCount;
    // Caching the new block lets the caller's next find hit without a directory walk.
    setCache(b);
    return b;
}

TXLSCellRef* TXLSCellHeap::occupy(int32_t row, int32_t col) { return occupyIn(row, col, m_rows.entryCreate(row)); }

TXLSCellRef* TXLSCellHeap::occupyIn(int32_t row, int32_t col, TXLSRowInfo* r) {
    // Example: column 300 is block 4, slot 44.
    const int index = col >> 6;
    TXLSCellBlock* b = blockKey(row, col) == m_cacheKey ? m_cache : findBlock(row, index);
    if (!b) b = newBlock(row, index);
    const int slot = col & 63;
    TXLSCellRef& c = b->slots[slot];
    // Precondition: the slot is empty, because count would otherwise be raised twice; create runs
    // after find failed, and place runs after remove.
    b->occupied |= uint64_t(1) << slot;
    ++b->count;
    ++m_cellCount;
    // Filling row by row, most cells land inside the extent already.
    const TXLSExtent& e = m_extent;
    if (e.rowSpan == 0 || row < e.firstRow || row > e.lastRow || col < e.firstCol || col > e.lastCol)
        widenExtent(row, col);
    // A row entry's firstCol or lastCol of -1 means it has no stored cells.
    if (r) {
        if (r->firstCol < 0 || col < r->firstCol) r->firstCol = col;
        if (r->lastCol < 0 || col > r->lastCol) r->lastCol = col;
    }
    return &c;
}

TXLSCellRef* TXLSCellHeap::create(int32_t row, int32_t col) {
    // A new row entry carries no format, so the cell starts with the column's format unless the row
    // already carried one: the same as reading the inherited format before the entry exists.
    TXLSRowInfo* r = m_rows.entryCreate(row);
    const int32_t xf = r && r->hasFormat ? r->xf : m_cols.format(col);
    TXLSCellRef* c = occupyIn(row, col, r);
    *c = TXLSCellRef();
    c->column = static_cast<uint16_t>(col);
    c->xf = xf;
    // Format 0 stands for the default and is not counted.
    if (xf > 0) m_refs.xfAddRef(xf);
    return c;
}

std::optional<TXLSDetachedCell> TXLSCellHeap::detach(int32_t row, int32_t col) {
    TXLSCellBlock* b = findBlock(row, col >> 6);
    const int slot = col & 63;
    if (!b || !b->has(slot)) return std::nullopt;
    TXLSDetachedCell out;
    out.cell = b->slots[slot];
    // posKey puts the row above 14 column bits, enough for column 16383; row 1, column 5 gives
    // 16389.
    const uint64_t pos = posKey(row, col);
    if (auto f = m_formulas.find(pos); f != m_formulas.end()) {
        out.formula = std::move(f->second);
        m_formulas.erase(f);
    }
    if (auto m = m_merges.find(pos); m != m_merges.end()) {
        out.merge = m->second;
        m_merges.erase(m);
    }
    // The slot is freed before narrowing so that the search for new bounds no longer sees this
    // cell.
    freeSlot(b, slot);
    narrowAfterRemoval(row, col);
    return out;
}

TXLSCellRef* TXLSCellHeap::place(int32_t row, int32_t col, TXLSDetachedCell cell) {
    // occupy is used rather than create: no format is inherited or counted, because the moved cell
    // brings its own format use.
    remove(row, col);
    TXLSCellRef* c = occupy(row, col);
    *c = cell.cell;
    c->column = static_cast<uint16_t>(col);
    const uint64_t pos = posKey(row, col);
    // A formula handed in with a cell of another kind is not stored and is destroyed with the
    // argument.
    if (c->kind == TXLSCellKind::Formula && cell.formula) m_formulas[pos] = std::move(cell.formula);
    if (cell.merge) m_merges[pos] = *cell.merge;
    return c;
}

void TXLSCellHeap::widenExtent(int32_t row, int32_t col) {
    TXLSExtent& e = m_extent;
    // A rowSpan of 0 marks an empty extent, so the first cell sets both bounds. Example: rows 2..5
    // plus a cell in row 8 give lastRow 8 and rowSpan 7.
    if (e.rowSpan == 0 || row < e.firstRow) e.firstRow = row;
    if (e.rowSpan == 0 || row > e.lastRow) e.lastRow = row;
    e.rowSpan = e.lastRow - e.firstRow + 1;
    if (e.colSpan == 0 || col < e.firstCol) e.firstCol = col;
    if (e.colSpan == 0 || col > e.lastCol) e.lastCol = col;
    e.colSpan = e.lastCol - e.firstCol + 1;
}

void TXLSCellHeap::releaseContent(int32_t row, const TXLSCellRef& cell) {
    if (cell.kind == TXLSCellKind::Text) {
        m_refs.textRelease(cell.textIndex);
    } else if (cell.kind == TXLSCellKind::Formula) {
        m_formulas.erase(posKey(row, cell.column));
    }
}

TXLSFormula* TXLSCellHeap::formula(int32_t row, const TXLSCellRef& cell) const {
    if (cell.kind != TXLSCellKind::Formula) return nullptr;
    auto it = m_formulas.find(posKey(row, cell.column));
    return it == m_formulas.end() ? nullptr : it->second.get();
}

void TXLSCellHeap::setFormula(int32_t row, TXLSCellRef& cell, std::unique_ptr<TXLSFormula> f) {
    // makeBlank first releases any text or earlier formula the cell held.
    makeBlank(row, cell);
    m_formulas[posKey(row, cell.column)] = std::move(f);
    cell.kind = TXLSCellKind::Formula;
}

const TXLSMergeInfo* TXLSCellHeap::mergeInfo(int32_t row, int32_t col) const {
    auto it = m_merges.find(posKey(row, col));
    return it == m_merges.end() ? nullptr : &it->second;
}

void TXLSCellHeap::setMerge(int32_t row, TXLSCellRef& cell, const TXLSMergeInfo& info) {
    m_merges[posKey(row, cell.column)] = info;
    cell.flags |= TXLSCellRef::kMerged;
}

void TXLSCellHeap::clearMerge(int32_t row, TXLSCellRef& cell) {
    m_merges.erase(posKey(row, cell.column));
    cell.flags &= static_cast<uint8_t>(~TXLSCellRef::kMerged);
}

void TXLSCellHeap::remove(int32_t row, int32_t col) {
    TXLSCellBlock* b = findBlock(row, col >> 6);
    const int slot = col & 63;
    if (!b || !b->has(slot)) return;
    TXLSCellRef& c = b->slots[slot];
    // Text and formula go first, then the cell's format use, then its merge data; the slot is
    // freed last because it is still read until then.
    makeBlank(row, c);
    // The cell's own format holds a reference like any other user of the format; it goes with the cell.
    if (c.xf > 0) m_refs.xfRelease(c.xf);
    if (c.merged()) clearMerge(row, c);
    freeSlot(b, slot);
    narrowAfterRemoval(row, col);
}

void TXLSCellHeap::freeSlot(TXLSCellBlock* b, int slot) {
    b->occupied &= ~(uint64_t(1) << slot);
    --b->count;
    --m_cellCount;
    // An emptied block leaves the directory and the cache, so neither find nor findCached can
    // return it after it is reused.
    if (b->count == 0) {
        // The key gives back row and index: 772 is row 3, index 4.
        const int32_t row = b->key / 256;
        const int index = b->key % 256;
        RowBlocks* r = rowBlocks(row);
        if (index < kInlineBlocks) {
            r->low[index] = nullptr;
        } else {
            r->wide[index] = nullptr;
        }
        dropFromCache(b);
        m_freeBlocks.push_back(b);
        --m_blockCount;
    }
}

void TXLSCellHeap::narrowAfterRemoval(int32_t row, int32_t col) {
    bool rowEmptied = false;
    if (TXLSRowInfo* r = m_rows.entry(row)) {
        // The removed cell was the row's only cell; the entry is dropped when nothing else sets it
        // apart from the default, and otherwise is marked as having no cells.
        if (r->firstCol == col && r->lastCol == col) {
            rowEmptied = true;
            if (m_rows.equalsDefault(*r)) {
                m_rows.remove(row);
            } else {
                r->firstCol = r->lastCol = -1;
            }
        } else if (r->firstCol == col) {
            TXLSCellRef* next = firstInRowFrom(row, col + 1);
            r->firstCol = next ? next->col() : -1;
        } else if (r->lastCol == col) {
            TXLSCellRef* prev = lastInRowBefore(row, col);
            r->lastCol = prev ? prev->col() : -1;
        }
    }

    TXLSExtent& e = m_extent;
    if (rowEmptied) {
        if (e.firstRow == row && e.lastRow == row) {
            e = TXLSExtent();
            return;
        }
        auto hasCells = [this](int32_t rr) {
            const TXLSRowInfo* ri = m_rows.entry(rr);
            return ri && ri->hasCells();
        };
        if (e.firstRow == row) {
            // Moves inward to the next row entry that still has cells and stops at lastRow; if no
            // entry is found, the bound falls back to the other edge.
            int32_t rr = m_rows.firstAtOrAfter(row + 1);
            while (rr >= 0 && rr <= e.lastRow && !hasCells(rr)) rr = m_rows.firstAtOrAfter(rr + 1);
            e.firstRow = rr >= 0 ? rr : e.lastRow;
        } else if (e.lastRow == row) {
            int32_t rr = m_rows.lastAtOrBefore(row - 1);
            while (rr >= 0 && rr >= e.firstRow && !hasCells(rr)) rr = m_rows.lastAtOrBefore(rr - 1);
            e.lastRow = rr >= 0 ? rr : e.firstRow;
        }
        e.rowSpan = e.lastRow - e.firstRow + 1;
    }
    if (col == e.firstCol || col == e.lastCol) {
        const bool wasFirst = col == e.firstCol;
        const bool wasLast = col == e.lastCol;
        int32_t lo = -1, hi = -1;
        bool keepFirst = false, keepLast = false;
        // Gathers the smallest firstCol and largest lastCol over rows with cells. The walk stops
        // once each bound that touched the removed column is still reached by some row. Example:
        // cols 2..9, column 9 removed, row 4 still ends at 9, so the bound is kept.
        for (int32_t rr = m_rows.firstAtOrAfter(e.firstRow); rr >= 0 && rr <= e.lastRow;
             rr = m_rows.firstAtOrAfter(rr + 1)) {
            const TXLSRowInfo* ri = m_rows.entry(rr);
            if (!ri->hasCells()) continue;
            if (lo < 0 || ri->firstCol < lo) lo = ri->firstCol;
            if (hi < 0 || ri->lastCol > hi) hi = ri->lastCol;
            keepFirst = keepFirst || ri->firstCol == col;
            keepLast = keepLast || ri->lastCol == col;
            if ((!wasFirst || keepFirst) && (!wasLast || keepLast)) break;
        }
        if (wasFirst && !keepFirst && lo >= 0) e.firstCol = lo;
        if (wasLast && !keepLast && hi >= 0) e.lastCol = hi;
        e.colSpan = e.lastCol - e.firstCol + 1;
    }
}

TXLSCellRef* TXLSCellHeap::lowestIn(TXLSCellBlock* b, int fromSlot) {
    // A shift by 64 is undefined, so slot 64 and beyond are handled before the mask is built.
    if (fromSlot > 63) return nullptr;
    uint64_t m = b->occupied & (~uint64_t(0) << fromSlot);
    if (!m) return nullptr;
    // Example: bits 3 and 10 set and fromSlot 4 give slot 10.
    return &b->slots[std::countr_zero(m)];
}

TXLSCellRef* TXLSCellHeap::firstInRow(int32_t row) { return firstInRowFrom(row, 0); }

TXLSCellRef* TXLSCellHeap::firstInRowFrom(int32_t row, int32_t col) {
    // The unsigned compare also rejects negative rows; a negative column is clamped to 0 below.
    if (col > kXLSMaxCol || uint32_t(row) > uint32_t(kXLSMaxRow)) return nullptr;
    if (col < 0) col = 0;
    const int first = col >> 6;
    // The cached block first: walks along a row ask for the next cell of the same block.
    if (m_cache && m_cacheKey == row * 256 + first) {
        if (TXLSCellRef* c = lowestIn(m_cache, col & 63)) return c;
    }
    const RowBlocks* r = rowBlocks(row);
    if (!r) return nullptr;
    // Rows that never reached column 256 have only the four inline blocks.
    const int n = r->wide ? kBlocksPerRow : kInlineBlocks;
    for (int i = first; i < n; ++i) {
        TXLSCellBlock* b = r->at(i);
        if (!b) continue;
        if (TXLSCellRef* c = lowestIn(b, i == first ? (col & 63) : 0)) {
            setCache(b);
            return c;
        }
    }
    return nullptr;
}

void TXLSCellHeap::collectRow(int32_t row, int32_t lastCol, std::vector<const TXLSCellRef*>& out) const {
    out.clear();
    if (uint32_t(row) > uint32_t(kXLSMaxRow) || lastCol < 0) return;
    const RowBlocks* r = rowBlocks(row);
    if (!r) return;
    lastCol = std::min(lastCol, kXLSMaxCol);
    const int n = std::min(lastCol >> 6, r->wide ? kBlocksPerRow - 1 : kInlineBlocks - 1);
    for (int i = 0; i <= n; ++i) {
        const TXLSCellBlock* b = r->at(i);
        if (!b) continue;
        uint64_t m = b->occupied;
        // Keeps slots 0..lastCol & 63 of the last block; for 63 the whole mask stays, since a
        // shift by 64 is undefined. Example: lastCol 70 keeps bits 0..6 of block 1.
        if (i == lastCol >> 6 && (lastCol & 63) != 63) m &= (uint64_t(1) << ((lastCol & 63) + 1)) - 1;
        // m &= m - 1 clears the lowest set bit, so cells come out in ascending column.
        for (; m; m &= m - 1) out.push_back(&b->slots[std::countr_zero(m)]);
    }
}

TXLSCellRef* TXLSCellHeap::nextInRow(int32_t row, const TXLSCellRef* cell) {
    // The cell must belong to this row, because only its column is read.
    return firstInRowFrom(row, cell->col() + 1);
}

TXLSCellRef* TXLSCellHeap::lastInRowBefore(int32_t row, int32_t col) {
    if (col <= 0 || uint32_t(row) > uint32_t(kXLSMaxRow)) return nullptr;
    const int32_t last = std::min(col - 1, kXLSMaxCol);
    const RowBlocks* r = rowBlocks(row);
    if (!r) return nullptr;
    for (int i = last >> 6; i >= 0; --i) {
        const TXLSCellBlock* b = r->at(i);
        if (!b) continue;
        uint64_t m = b->occupied;
        if (i == last >> 6) {
            const int s = last & 63;
            // For slot 63 the whole mask stays, since a shift by 64 is undefined.
            m &= s == 63 ? ~uint64_t(0) : ((uint64_t(1) << (s + 1)) - 1);
        }
        // 63 minus the leading zero count is the highest set bit, the last cell before col.
        if (m) return const_cast<TXLSCellRef*>(&b->slots[63 - std::countl_zero(m)]);
    }
    return nullptr;
}

}  // namespace plova::xls
