#include "xls/XLSCellHeap.h"

#include <bit>

#include "xls/XLSRowColInfo.h"

namespace plova::xls {

TXLSCellHeap::TXLSCellHeap(TXLSRowInfoList& rows, TXLSColumnInfoList& cols, IXLSCellRefCounter& refs)
    : m_rows(rows), m_cols(cols), m_refs(refs) {}

// The string table and the format table go with the workbook, so nothing is released one by one.
TXLSCellHeap::~TXLSCellHeap() = default;

void TXLSCellHeap::setCache(BlockMap::iterator it) {
    if (it->first == m_cacheKey) return;
    m_prevKey = m_cacheKey;
    m_prev = m_cache;
    m_prevIt = m_cacheIt;
    m_cacheKey = it->first;
    m_cache = &it->second;
    m_cacheIt = it;
}

TXLSCellBlock* TXLSCellHeap::findBlock(int32_t key) {
    if (key == m_cacheKey) return m_cache;
    // The block found before the cached one: formatting a cell often reads its neighbour in the row
    // above and comes straight back.
    if (key == m_prevKey) {
        setCache(m_prevIt);
        return m_cache;
    }
    // Walking on (along a row, down a column, or past the last block when a sheet is filled row by row):
    // the block is one of the next few after the cached one, or missing when a larger key comes first.
    if (m_cache && key > m_cacheKey) {
        auto it = m_cacheIt;
        for (int step = 0; step < 4; ++step) {
            if (++it == m_blocks.end() || it->first > key) return nullptr;
            if (it->first == key) {
                setCache(it);
                return m_cache;
            }
        }
    }
    auto it = m_blocks.find(key);
    if (it == m_blocks.end()) return nullptr;
    setCache(it);
    return m_cache;
}

int32_t TXLSCellHeap::inheritedFormat(int32_t row, int32_t col) const {
    if (const TXLSRowInfo* r = m_rows.entry(row); r && r->hasFormat) return r->xf;
    return m_cols.format(col);
}

TXLSCellRef* TXLSCellHeap::occupy(int32_t row, int32_t col) {
    const int32_t key = blockKey(row, col);
    TXLSCellBlock* b = findBlock(key);
    if (!b) {
        auto [it, inserted] = m_blocks.try_emplace(key);
        (void)inserted;
        b = &it->second;
        b->key = key;
        setCache(it);
    }
    const int slot = col & 63;
    TXLSCellRef& c = b->slots[slot];
    b->occupied |= uint64_t(1) << slot;
    ++b->count;
    ++m_cellCount;
    widenExtent(row, col);
    if (TXLSRowInfo* r = m_rows.entryCreate(row)) {
        if (r->firstCol < 0 || col < r->firstCol) r->firstCol = col;
        if (r->lastCol < 0 || col > r->lastCol) r->lastCol = col;
    }
    return &c;
}

TXLSCellRef* TXLSCellHeap::create(int32_t row, int32_t col) {
    // The effective format is read before the row entry exists, so a new entry's 15 does not count.
    const int32_t xf = inheritedFormat(row, col);
    TXLSCellRef* c = occupy(row, col);
    *c = TXLSCellRef();
    c->column = static_cast<uint16_t>(col);
    c->xf = xf;
    if (xf > 0) m_refs.xfAddRef(xf);
    return c;
}

std::optional<TXLSDetachedCell> TXLSCellHeap::detach(int32_t row, int32_t col) {
    TXLSCellBlock* b = findBlock(blockKey(row, col));
    const int slot = col & 63;
    if (!b || !b->has(slot)) return std::nullopt;
    TXLSDetachedCell out;
    out.cell = b->slots[slot];
    const uint64_t pos = posKey(row, col);
    if (auto f = m_formulas.find(pos); f != m_formulas.end()) {
        out.formula = std::move(f->second);
        m_formulas.erase(f);
    }
    if (auto m = m_merges.find(pos); m != m_merges.end()) {
        out.merge = m->second;
        m_merges.erase(m);
    }
    freeSlot(b, slot);
    narrowAfterRemoval(row, col);
    return out;
}

TXLSCellRef* TXLSCellHeap::place(int32_t row, int32_t col, TXLSDetachedCell cell) {
    remove(row, col);
    TXLSCellRef* c = occupy(row, col);
    *c = cell.cell;
    c->column = static_cast<uint16_t>(col);
    const uint64_t pos = posKey(row, col);
    if (c->kind == TXLSCellKind::Formula && cell.formula) m_formulas[pos] = std::move(cell.formula);
    if (cell.merge) m_merges[pos] = *cell.merge;
    return c;
}

void TXLSCellHeap::widenExtent(int32_t row, int32_t col) {
    TXLSExtent& e = m_extent;
    if (e.rowSpan == 0 || row < e.firstRow) e.firstRow = row;
    if (e.rowSpan == 0 || row > e.lastRow) e.lastRow = row;
    e.rowSpan = e.lastRow - e.firstRow + 1;
    if (e.colSpan == 0 || col < e.firstCol) e.firstCol = col;
    if (e.colSpan == 0 || col > e.lastCol) e.lastCol = col;
    e.colSpan = e.lastCol - e.firstCol + 1;
}

void TXLSCellHeap::makeBlank(int32_t row, TXLSCellRef& cell) {
    if (cell.kind == TXLSCellKind::Text) {
        m_refs.textRelease(cell.textIndex);
    } else if (cell.kind == TXLSCellKind::Formula) {
        m_formulas.erase(posKey(row, cell.column));
    }
    cell.kind = TXLSCellKind::Blank;
    cell.number = 0.0;
}

TXLSFormula* TXLSCellHeap::formula(int32_t row, const TXLSCellRef& cell) const {
    if (cell.kind != TXLSCellKind::Formula) return nullptr;
    auto it = m_formulas.find(posKey(row, cell.column));
    return it == m_formulas.end() ? nullptr : it->second.get();
}

void TXLSCellHeap::setFormula(int32_t row, TXLSCellRef& cell, std::unique_ptr<TXLSFormula> f) {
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
    const int32_t key = blockKey(row, col);
    TXLSCellBlock* b = findBlock(key);
    const int slot = col & 63;
    if (!b || !b->has(slot)) return;
    TXLSCellRef& c = b->slots[slot];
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
    if (b->count == 0) {
        const int32_t key = b->key;
        if (m_cache == b) {
            m_cache = nullptr;
            m_cacheKey = -1;
        }
        if (m_prev == b) {
            m_prev = nullptr;
            m_prevKey = -1;
        }
        m_blocks.erase(key);
    }
}

void TXLSCellHeap::narrowAfterRemoval(int32_t row, int32_t col) {
    bool rowEmptied = false;
    if (TXLSRowInfo* r = m_rows.entry(row)) {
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
    if (fromSlot > 63) return nullptr;
    uint64_t m = b->occupied & (~uint64_t(0) << fromSlot);
    if (!m) return nullptr;
    return &b->slots[std::countr_zero(m)];
}

TXLSCellRef* TXLSCellHeap::firstInRow(int32_t row) { return firstInRowFrom(row, 0); }

TXLSCellRef* TXLSCellHeap::firstInRowFrom(int32_t row, int32_t col) {
    if (col > kXLSMaxCol) return nullptr;
    const int32_t key = blockKey(row, col);
    if (TXLSCellBlock* b = findBlock(key)) {
        if (TXLSCellRef* c = lowestIn(b, col & 63)) return c;
    }
    auto it = m_blocks.upper_bound(key);
    if (it == m_blocks.end() || it->first / 256 != row) return nullptr;
    setCache(it);
    return lowestIn(m_cache, 0);
}

TXLSCellRef* TXLSCellHeap::nextInRow(int32_t row, const TXLSCellRef* cell) {
    return firstInRowFrom(row, cell->col() + 1);
}

TXLSCellRef* TXLSCellHeap::lastInRowBefore(int32_t row, int32_t col) {
    if (col <= 0) return nullptr;
    const int32_t last = col - 1;
    const int32_t key = blockKey(row, last);
    auto it = m_blocks.upper_bound(key);  // first block after key
    while (it != m_blocks.begin()) {
        --it;
        if (it->first / 256 != row) return nullptr;
        uint64_t m = it->second.occupied;
        if (it->first == key) {
            const int s = last & 63;
            m &= s == 63 ? ~uint64_t(0) : ((uint64_t(1) << (s + 1)) - 1);
        }
        if (m) return &it->second.slots[63 - std::countl_zero(m)];
    }
    return nullptr;
}

}  // namespace plova::xls
