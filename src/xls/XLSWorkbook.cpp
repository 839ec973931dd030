#include "xls/XLSWorkbook.h"

#include <algorithm>

#include "xls/XLSA1.h"

namespace plova::xls {

// ---------------------------------------------------------------------------------------------
// Workbook

std::shared_ptr<TXLSWorkbook> TXLSWorkbook::create() {
    return std::shared_ptr<TXLSWorkbook>(new TXLSWorkbook(Private{}), &TXLSWorkbook::release);
}

void TXLSWorkbook::release(TXLSWorkbook* book) {
    if (book->m_handles > 0) {
        book->m_orphaned = true;  // the last range or facade frees it
    } else {
        delete book;
    }
}

TXLSWorkbook::TXLSWorkbook(Private) : m_xfs(m_palette), m_sheets(*this) {}

TXLSWorkbook::~TXLSWorkbook() = default;

std::unique_ptr<TXLSFormula> TXLSWorkbook::CompileFormula(std::u16string_view text, int32_t sheetId) const {
    if (!m_compiler) return nullptr;
    return m_compiler(text, sheetId);
}

// ---------------------------------------------------------------------------------------------
// Worksheet collection

bool TXLSWorkSheets::IsValidName(std::u16string_view name, const TXLSWorksheet* sheet) const {
    if (name.size() >= 32) return false;
    if (name.find_first_of(u"[:*?/\\]") != std::u16string_view::npos) return false;
    for (const auto& s : m_sheets) {
        if (s.get() != sheet && s->Name() == name) return false;
    }
    return true;
}

IXLSWorksheet* TXLSWorkSheets::Add() {
    std::u16string prefix(m_book.SheetNamePrefix());
    auto nameOf = [&prefix](int n) {
        std::u16string s = prefix;
        for (char ch : std::to_string(n)) s.push_back(static_cast<char16_t>(ch));
        return s;
    };
    int n = Count() + 1;
    std::u16string name = nameOf(n);
    while (!IsValidName(name, nullptr)) name = nameOf(++n);
    ++m_idCounter;
    m_sheets.push_back(std::make_unique<TXLSWorksheet>(m_book, m_idCounter, std::move(name)));
    TXLSWorksheet* s = m_sheets.back().get();
    if (m_sheets.size() == 1) s->Activate();
    return s;
}

IXLSWorksheet* TXLSWorkSheets::Item(int index) const {
    if (index < 1 || index > Count()) return nullptr;
    return m_sheets[static_cast<size_t>(index - 1)].get();
}

int TXLSWorkSheets::IndexOf(const TXLSWorksheet* sheet) const {
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        if (m_sheets[i].get() == sheet) return static_cast<int>(i);
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Worksheet

TXLSWorksheet::TXLSWorksheet(TXLSWorkbook& book, int32_t id, std::u16string name)
    : m_book(book), m_id(id), m_name(std::move(name)), m_rows(book), m_cols(book), m_cells(m_rows, m_cols, book) {}

TXLSWorksheet::~TXLSWorksheet() { FreeSpareRange(m_spareRange); }

void TXLSWorksheet::setName(std::u16string_view name) {
    if (m_book.WorkSheets().IsValidName(name, this)) m_name = std::u16string(name);
}

int TXLSWorksheet::Index() const { return m_book.WorkSheets().IndexOf(this) + 1; }

void TXLSWorksheet::Activate() {
    TXLSWorkSheets& sheets = m_book.WorkSheets();
    for (int i = 0; i < sheets.Count(); ++i) sheets.Sheet(i).setSelected(false);
    m_selected = true;
    sheets.setActive(this);
}

IXLSRangePtr TXLSWorksheet::Cells() { return MakeRange(TXLSRect{0, kXLSMaxRow, 0, kXLSMaxCol}); }

IXLSRangePtr TXLSWorksheet::Range(std::u16string_view cell1, std::u16string_view cell2) {
    TXLSRect r;
    int32_t row = 0, col = 0;
    if (ParseA1(cell1, row, col) != a1Ok) return MakeRange(TXLSRect{0, 0, 0, 0});
    r.firstRow = r.lastRow = row;
    r.firstCol = r.lastCol = col;
    // A second address that does not parse leaves the range at the first cell (rather than a
    // rectangle whose corners are the wrong way round).
    if (ParseA1(cell2, row, col) == a1Ok) {
        r.firstRow = std::min(r.firstRow, row);
        r.lastRow = std::max(r.lastRow, row);
        r.firstCol = std::min(r.firstCol, col);
        r.lastCol = std::max(r.lastCol, col);
    }
    return MakeRange(r);
}

IXLSRangePtr TXLSWorksheet::Range(std::u16string_view cell) { return Range(cell, cell); }

IXLSRangePtr TXLSWorksheet::Range(int row1, int col1, int row2, int col2) {
    // Corners inside the grid and in order (a cell, as an export asks for them) need no clamping.
    if (row1 >= 1 && row1 <= row2 && row2 <= kXLSMaxRow + 1 && col1 >= 1 && col1 <= col2 && col2 <= kXLSMaxCol + 1)
        return MakeRange(TXLSRect{row1 - 1, row2 - 1, col1 - 1, col2 - 1});
    auto clampRow = [](int v) { return std::clamp(v, 1, kXLSMaxRow + 1) - 1; };
    auto clampCol = [](int v) { return std::clamp(v, 1, kXLSMaxCol + 1) - 1; };
    const int32_t r1 = clampRow(row1), r2 = clampRow(row2), c1 = clampCol(col1), c2 = clampCol(col2);
    return MakeRange(TXLSRect{std::min(r1, r2), std::max(r1, r2), std::min(c1, c2), std::max(c1, c2)});
}

IXLSRangePtr TXLSWorksheet::UsedRange() {
    const TXLSExtent& e = m_cells.extent();
    if (e.rowSpan == 0 || e.colSpan == 0) return MakeRange(TXLSRect{0, 0, 0, 0});
    return MakeRange(TXLSRect{e.firstRow, e.lastRow, e.firstCol, e.lastCol});
}

TXLSOutline& TXLSWorksheet::Outline() {
    if (!m_outline) m_outline = std::make_unique<TXLSOutline>();
    return *m_outline;
}

}  // namespace plova::xls
