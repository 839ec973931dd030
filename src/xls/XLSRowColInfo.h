// Per-row and per-column settings of a worksheet, found by direct indexing.
//
// Rows: a three-level table (row bits 16-19, 8-15, 0-7); columns: 64 pages of 256 entries. Pages are
// allocated zero-filled on first use and kept until the table goes. Entries sit inline in their page
// with a presence flag, so looking a row up never searches.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "xls/XLSCellHeap.h"

namespace plova::xls {

/// Settings of one row.
struct TXLSRowInfo {
    uint16_t height = 255;        // twentieths of a point
    uint8_t customHeight = 0;
    uint8_t hasFormat = 0;
    uint8_t hidden = 0;
    uint8_t outline = 0;          // outline level - 1 (0..7)
    uint8_t explicitHeight = 0;
    uint8_t present = 0;          // the entry exists
    int32_t xf = kXLSDefaultXF;   // counts as the row's format only with hasFormat
    int32_t firstCol = -1;        // first stored column, -1 none
    int32_t lastCol = -1;         // last stored column, -1 none

    bool hasCells() const { return firstCol >= 0; }
};

/// Settings of one column.
struct TXLSColumnInfo {
    uint16_t width = 2340;        // 1/256 of a character (2340 shows as 8.43)
    uint8_t hidden = 0;
    uint8_t outline = 0;          // outline level - 1 (0..7)
    uint8_t present = 0;
    int32_t xf = kXLSDefaultXF;
};

class TXLSRowInfoList {
public:
    explicit TXLSRowInfoList(IXLSCellRefCounter& refs);
    TXLSRowInfoList(const TXLSRowInfoList&) = delete;
    TXLSRowInfoList& operator=(const TXLSRowInfoList&) = delete;

    /// The entry of a row, nullptr when absent (or the row is outside the grid).
    TXLSRowInfo* entry(int32_t row) {
        TXLSRowInfo* e = existingSlot(row);
        return e && e->present ? e : nullptr;
    }
    const TXLSRowInfo* entry(int32_t row) const { return const_cast<TXLSRowInfoList*>(this)->entry(row); }
    /// The entry of a row, created when absent (nullptr for a row outside the grid).
    TXLSRowInfo* entryCreate(int32_t row) {
        TXLSRowInfo* e = existingSlot(row);
        return e && e->present ? e : createEntry(row);
    }
    /// Deletes a row's entry, releasing its format reference.
    void remove(int32_t row);

    /// Settings with fallback to the default entry; format() is 0 unless the row carries a format.
    uint16_t height(int32_t row) const;
    bool hidden(int32_t row) const;
    int outlineLevel(int32_t row) const;   // 1..8
    int32_t format(int32_t row) const;

    /// Stores a height in twentieths of a point: custom height, explicit height, no longer hidden.
    void setHeight(int32_t row, uint16_t twips);
    void setHidden(int32_t row, bool hidden);
    /// Level 1..8; level 1 is only written into an existing entry; other values are ignored.
    void setOutlineLevel(int32_t row, int level);
    /// Gives the row a format. With moveRef the reference moves from the old format to the new one;
    /// without, the caller has already moved it (a derive of the format table does so).
    void setFormat(int32_t row, int32_t xf, bool moveRef = true);
    /// Copies the settings (not the stored columns) of an entry onto a row.
    void copyFrom(const TXLSRowInfo& src, int32_t row);
    /// First row with an entry at or after a row, -1 when none.
    int32_t firstAtOrAfter(int32_t row) const;
    /// Last row with an entry at or before a row, -1 when none.
    int32_t lastAtOrBefore(int32_t row) const;

    const TXLSRowInfo& defaultEntry() const { return m_default; }
    TXLSRowInfo& defaultEntry() { return m_default; }
    int32_t firstRow() const { return m_first; }
    int32_t lastRow() const { return m_last; }
    int32_t count() const { return m_count; }
    /// Scans every entry and keeps (largest level - 1).
    int scanOutline();
    int maxOutline() const { return m_maxOutline; }

    /// True when an entry's settings equal the default entry's (stored columns aside).
    bool equalsDefault(const TXLSRowInfo& e) const;

private:
    using Leaf = std::array<TXLSRowInfo, 256>;
    using Mid = std::array<std::unique_ptr<Leaf>, 256>;
    TXLSRowInfo* slot(int32_t row, bool create);
    /// The slot of a row whose page exists, else nullptr. Inline: every new cell looks its row up.
    TXLSRowInfo* existingSlot(int32_t row) {
        if (uint32_t(row) > uint32_t(kXLSMaxRow)) return nullptr;
        Mid* mid = m_top[static_cast<size_t>(row >> 16)].get();
        if (!mid) return nullptr;
        Leaf* leaf = (*mid)[static_cast<size_t>((row >> 8) & 255)].get();
        return leaf ? &(*leaf)[static_cast<size_t>(row & 255)] : nullptr;
    }
    TXLSRowInfo* createEntry(int32_t row);

    IXLSCellRefCounter& m_refs;
    std::array<std::unique_ptr<Mid>, 16> m_top;
    TXLSRowInfo m_default;
    int32_t m_first = 0, m_last = 0, m_count = 0;
    int m_maxOutline = 0;
};

class TXLSColumnInfoList {
public:
    explicit TXLSColumnInfoList(IXLSCellRefCounter& refs);
    TXLSColumnInfoList(const TXLSColumnInfoList&) = delete;
    TXLSColumnInfoList& operator=(const TXLSColumnInfoList&) = delete;

    // Inline: every new cell reads its column's format.
    TXLSColumnInfo* entry(int32_t col) {
        if (uint32_t(col) > uint32_t(kXLSMaxCol)) return nullptr;
        Page* page = m_pages[static_cast<size_t>(col >> 8)].get();
        TXLSColumnInfo* e = page ? &(*page)[static_cast<size_t>(col & 255)] : nullptr;
        return e && e->present ? e : nullptr;
    }
    const TXLSColumnInfo* entry(int32_t col) const { return const_cast<TXLSColumnInfoList*>(this)->entry(col); }
    /// Created when absent, copying the default width and format and taking a reference on it.
    TXLSColumnInfo* entryCreate(int32_t col);
    void remove(int32_t col);

    uint16_t width(int32_t col) const;
    bool hidden(int32_t col) const;
    int outlineLevel(int32_t col) const;
    int32_t format(int32_t col) const {
        const TXLSColumnInfo* e = entry(col);
        return e ? e->xf : m_default.xf;
    }

    void setWidth(int32_t col, uint16_t width);
    void setHidden(int32_t col, bool hidden);
    void setOutlineLevel(int32_t col, int level);
    void setFormat(int32_t col, int32_t xf, bool moveRef = true);
    void copyFrom(const TXLSColumnInfo& src, int32_t col);
    /// Width, format, hidden flag and level all equal (the writer joins such columns).
    static bool equal(const TXLSColumnInfo& a, const TXLSColumnInfo& b);
    int32_t firstAtOrAfter(int32_t col) const;

    const TXLSColumnInfo& defaultEntry() const { return m_default; }
    int32_t firstCol() const { return m_first; }
    int32_t lastCol() const { return m_last; }
    int32_t count() const { return m_count; }
    int scanOutline();
    int maxOutline() const { return m_maxOutline; }

private:
    using Page = std::array<TXLSColumnInfo, 256>;
    TXLSColumnInfo* slot(int32_t col, bool create);

    IXLSCellRefCounter& m_refs;
    std::array<std::unique_ptr<Page>, 64> m_pages;
    TXLSColumnInfo m_default;
    int32_t m_first = 0, m_last = 0, m_count = 0;
    int m_maxOutline = 0;
};

// The cell store's inherited format, here because it needs both tables; inline for every new cell.
inline int32_t TXLSCellHeap::inheritedFormat(int32_t row, int32_t col) const {
    if (const TXLSRowInfo* r = m_rows.entry(row); r && r->hasFormat) return r->xf;
    return m_cols.format(col);
}

}  // namespace plova::xls
