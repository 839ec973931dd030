#include "xls/XLSRowColInfo.h"

namespace plova::xls {

// ---------------------------------------------------------------------------------------------
// Rows

TXLSRowInfoList::TXLSRowInfoList(IXLSCellRefCounter& refs) : m_refs(refs) {
    // Rows without an entry: 12.75 points, no format of their own.
    m_default.height = 255;
    m_default.customHeight = 1;
    m_default.explicitHeight = 1;
    m_default.xf = 0;
    m_default.present = 1;
}

TXLSRowInfo* TXLSRowInfoList::slot(int32_t row, bool create) {
    if (row < 0 || row > kXLSMaxRow) return nullptr;
    auto& mid = m_top[row >> 16];
    if (!mid) {
        if (!create) return nullptr;
        mid = std::make_unique<Mid>();
    }
    auto& leaf = (*mid)[(row >> 8) & 255];
    if (!leaf) {
        if (!create) return nullptr;
        leaf = std::make_unique<Leaf>();
        for (TXLSRowInfo& e : *leaf) e.present = 0;
    }
    return &(*leaf)[row & 255];
}

TXLSRowInfo* TXLSRowInfoList::createEntry(int32_t row) {
    TXLSRowInfo* e = slot(row, true);
    if (!e || e->present) return e;
    *e = TXLSRowInfo();
    e->height = m_default.height;
    e->present = 1;
    if (m_count == 0 || row < m_first) m_first = row;
    if (m_count == 0 || row > m_last) m_last = row;
    ++m_count;
    return e;
}

void TXLSRowInfoList::remove(int32_t row) {
    TXLSRowInfo* e = entry(row);
    if (!e) return;
    if (e->hasFormat && e->xf > 0) m_refs.xfRelease(e->xf);
    *e = TXLSRowInfo();
    e->present = 0;
    --m_count;
    if (m_count == 0) {
        m_first = m_last = 0;
        return;
    }
    if (row == m_first) m_first = firstAtOrAfter(row + 1);
    if (row == m_last) m_last = lastAtOrBefore(row - 1);
}

uint16_t TXLSRowInfoList::height(int32_t row) const {
    const TXLSRowInfo* e = entry(row);
    return e ? e->height : m_default.height;
}

bool TXLSRowInfoList::hidden(int32_t row) const {
    const TXLSRowInfo* e = entry(row);
    return (e ? e->hidden : m_default.hidden) != 0;
}

int TXLSRowInfoList::outlineLevel(int32_t row) const {
    const TXLSRowInfo* e = entry(row);
    return (e ? e->outline : m_default.outline) + 1;
}

int32_t TXLSRowInfoList::format(int32_t row) const {
    const TXLSRowInfo* e = entry(row);
    if (!e) e = &m_default;
    return e->hasFormat ? e->xf : 0;
}

void TXLSRowInfoList::setHeight(int32_t row, uint16_t twips) {
    TXLSRowInfo* e = entryCreate(row);
    if (!e) return;
    e->height = twips;
    e->customHeight = 1;
    // A height set by the caller is not the one the font would give: the file marks it so that
    // spreadsheet programs keep it instead of fitting the row again.
    e->explicitHeight = 1;
    e->hidden = 0;
}

void TXLSRowInfoList::setHidden(int32_t row, bool hidden) {
    if (TXLSRowInfo* e = entryCreate(row)) e->hidden = hidden ? 1 : 0;
}

void TXLSRowInfoList::setOutlineLevel(int32_t row, int level) {
    if (level < 1 || level > 8) return;
    if (level == 1) {
        if (TXLSRowInfo* e = entry(row)) e->outline = 0;
        return;
    }
    if (TXLSRowInfo* e = entryCreate(row)) e->outline = static_cast<uint8_t>(level - 1);
}

void TXLSRowInfoList::setFormat(int32_t row, int32_t xf, bool moveRef) {
    TXLSRowInfo* e = entryCreate(row);
    if (!e) return;
    if (moveRef) {
        if (xf > 0) m_refs.xfAddRef(xf);
        if (e->hasFormat && e->xf > 0) m_refs.xfRelease(e->xf);
    }
    e->xf = xf;
    e->hasFormat = 1;
}

void TXLSRowInfoList::copyFrom(const TXLSRowInfo& src, int32_t row) {
    TXLSRowInfo* e = entryCreate(row);
    if (!e || e == &src) return;
    if (src.hasFormat && src.xf > 0) m_refs.xfAddRef(src.xf);
    if (e->hasFormat && e->xf > 0) m_refs.xfRelease(e->xf);
    e->height = src.height;
    e->customHeight = src.customHeight;
    e->xf = src.xf;
    e->hasFormat = src.hasFormat;
    e->hidden = src.hidden;
    e->outline = src.outline;
    e->explicitHeight = src.explicitHeight;
}

int32_t TXLSRowInfoList::firstAtOrAfter(int32_t row) const {
    if (row < 0) row = 0;
    if (m_count == 0 || row > m_last) return -1;
    if (row < m_first) return m_first;
    while (row <= m_last) {
        const auto& mid = m_top[row >> 16];
        if (!mid) {
            row = ((row >> 16) + 1) << 16;
            continue;
        }
        const auto& leaf = (*mid)[(row >> 8) & 255];
        if (!leaf) {
            row = ((row >> 8) + 1) << 8;
            continue;
        }
        for (int i = row & 255; i < 256; ++i) {
            if ((*leaf)[i].present) return (row & ~255) + i;
        }
        row = ((row >> 8) + 1) << 8;
    }
    return -1;
}

int32_t TXLSRowInfoList::lastAtOrBefore(int32_t row) const {
    if (row > kXLSMaxRow) row = kXLSMaxRow;
    if (m_count == 0 || row < m_first) return -1;
    if (row > m_last) return m_last;
    while (row >= m_first) {
        const auto& mid = m_top[row >> 16];
        if (!mid) {
            row = (row & ~0xFFFF) - 1;
            continue;
        }
        const auto& leaf = (*mid)[(row >> 8) & 255];
        if (!leaf) {
            row = (row & ~255) - 1;
            continue;
        }
        for (int i = row & 255; i >= 0; --i) {
            if ((*leaf)[i].present) return (row & ~255) + i;
        }
        row = (row & ~255) - 1;
    }
    return -1;
}

int TXLSRowInfoList::scanOutline() {
    int best = 0;
    for (int32_t r = firstAtOrAfter(m_first); r >= 0; r = firstAtOrAfter(r + 1)) {
        const TXLSRowInfo* e = entry(r);
        if (e->outline > best) best = e->outline;
    }
    m_maxOutline = best;
    return best;
}

bool TXLSRowInfoList::equalsDefault(const TXLSRowInfo& e) const {
    const TXLSRowInfo& d = m_default;
    return e.height == d.height && e.customHeight == d.customHeight && e.xf == d.xf &&
           e.hasFormat == d.hasFormat && e.hidden == d.hidden && e.explicitHeight == d.explicitHeight;
}

// ---------------------------------------------------------------------------------------------
// Columns

TXLSColumnInfoList::TXLSColumnInfoList(IXLSCellRefCounter& refs) : m_refs(refs) {
    m_default.width = 2340;
    m_default.xf = kXLSDefaultXF;
    m_default.present = 1;
}

TXLSColumnInfo* TXLSColumnInfoList::slot(int32_t col, bool create) {
    if (col < 0 || col > kXLSMaxCol) return nullptr;
    auto& page = m_pages[col >> 8];
    if (!page) {
        if (!create) return nullptr;
        page = std::make_unique<Page>();
        for (TXLSColumnInfo& e : *page) e.present = 0;
    }
    return &(*page)[col & 255];
}

TXLSColumnInfo* TXLSColumnInfoList::entryCreate(int32_t col) {
    TXLSColumnInfo* e = slot(col, true);
    if (!e || e->present) return e;
    *e = TXLSColumnInfo();
    e->width = m_default.width;
    e->xf = m_default.xf;
    e->present = 1;
    if (e->xf > 0) m_refs.xfAddRef(e->xf);
    if (m_count == 0 || col < m_first) m_first = col;
    if (m_count == 0 || col > m_last) m_last = col;
    ++m_count;
    return e;
}

void TXLSColumnInfoList::remove(int32_t col) {
    TXLSColumnInfo* e = entry(col);
    if (!e) return;
    if (e->xf > 0) m_refs.xfRelease(e->xf);
    *e = TXLSColumnInfo();
    e->present = 0;
    --m_count;
    if (m_count == 0) {
        m_first = m_last = 0;
        return;
    }
    if (col == m_first) m_first = firstAtOrAfter(col + 1);
    if (col == m_last) {
        int32_t c = col - 1;
        while (c >= 0 && !entry(c)) --c;
        m_last = c;
    }
}

uint16_t TXLSColumnInfoList::width(int32_t col) const {
    const TXLSColumnInfo* e = entry(col);
    return e ? e->width : m_default.width;
}

bool TXLSColumnInfoList::hidden(int32_t col) const {
    const TXLSColumnInfo* e = entry(col);
    return (e ? e->hidden : m_default.hidden) != 0;
}

int TXLSColumnInfoList::outlineLevel(int32_t col) const {
    const TXLSColumnInfo* e = entry(col);
    return (e ? e->outline : m_default.outline) + 1;
}

void TXLSColumnInfoList::setWidth(int32_t col, uint16_t width) {
    if (TXLSColumnInfo* e = entryCreate(col)) e->width = width;
}

void TXLSColumnInfoList::setHidden(int32_t col, bool hidden) {
    if (TXLSColumnInfo* e = entryCreate(col)) e->hidden = hidden ? 1 : 0;
}

void TXLSColumnInfoList::setOutlineLevel(int32_t col, int level) {
    if (level < 1 || level > 8) return;
    if (level == 1) {
        if (TXLSColumnInfo* e = entry(col)) e->outline = 0;
        return;
    }
    if (TXLSColumnInfo* e = entryCreate(col)) e->outline = static_cast<uint8_t>(level - 1);
}

void TXLSColumnInfoList::setFormat(int32_t col, int32_t xf, bool moveRef) {
    TXLSColumnInfo* e = entryCreate(col);
    if (!e) return;
    if (moveRef) {
        if (xf > 0) m_refs.xfAddRef(xf);
        if (e->xf > 0) m_refs.xfRelease(e->xf);
    }
    e->xf = xf;
}

void TXLSColumnInfoList::copyFrom(const TXLSColumnInfo& src, int32_t col) {
    TXLSColumnInfo* e = entryCreate(col);
    if (!e || e == &src) return;
    if (src.xf > 0) m_refs.xfAddRef(src.xf);
    if (e->xf > 0) m_refs.xfRelease(e->xf);
    e->width = src.width;
    e->xf = src.xf;
    e->hidden = src.hidden;
    e->outline = src.outline;
}

bool TXLSColumnInfoList::equal(const TXLSColumnInfo& a, const TXLSColumnInfo& b) {
    return a.width == b.width && a.xf == b.xf && a.hidden == b.hidden && a.outline == b.outline;
}

int32_t TXLSColumnInfoList::firstAtOrAfter(int32_t col) const {
    if (col < 0) col = 0;
    if (m_count == 0) return -1;
    for (; col <= m_last; ++col) {
        if (!m_pages[col >> 8]) {
            col = ((col >> 8) + 1) * 256 - 1;
            continue;
        }
        if (entry(col)) return col;
    }
    return -1;
}

int TXLSColumnInfoList::scanOutline() {
    int best = 0;
    for (int32_t c = firstAtOrAfter(0); c >= 0; c = firstAtOrAfter(c + 1)) {
        if (entry(c)->outline > best) best = entry(c)->outline;
    }
    m_maxOutline = best;
    return best;
}

}  // namespace plova::xls
