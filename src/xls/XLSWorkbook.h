// The in-memory workbook: an ordered collection of worksheets, the format tables, the palette and the
// shared string table. Ranges (XLSRange.h) read and write it; the writer saves it.
//
// Lifetime: a workbook is created by TXLSWorkbook::create() and held by std::shared_ptr; it lives as
// long as a reference to it or to one of its ranges or facades is held. Worksheets are owned by the
// workbook and handed out as plain pointers that stay valid as long as the workbook.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xls/XLSCellHeap.h"
#include "xls/XLSColor.h"
#include "xls/XLSRange.h"
#include "xls/XLSRowColInfo.h"
#include "xls/XLSStringTable.h"
#include "xls/XLSStyles.h"

namespace plova::xls {

class TXLSWorkbook;
class TXLSWorksheet;

/// Outline settings of a sheet: SummaryRow 0 puts a group's summary row above its details.
class TXLSOutline {
public:
    uint8_t SummaryRow() const { return m_summaryRow; }
    uint8_t SummaryColumn() const { return m_summaryColumn; }
    /// 0 or 1; larger values are ignored.
    void setSummaryRow(int v) { if (v >= 0 && v <= 1) m_summaryRow = static_cast<uint8_t>(v); }
    void setSummaryColumn(int v) { if (v >= 0 && v <= 1) m_summaryColumn = static_cast<uint8_t>(v); }

private:
    uint8_t m_summaryRow = 1;
    uint8_t m_summaryColumn = 1;
};

class IXLSWorksheet {
public:
    virtual ~IXLSWorksheet() = default;
    virtual std::u16string Name() const = 0;
    /// Ignored unless the name is valid: under 32 characters, none of []:*?/\ and unlike every other
    /// sheet's name (exact comparison).
    virtual void setName(std::u16string_view name) = 0;
    /// 1-based position.
    virtual int Index() const = 0;
    /// Makes this the active sheet and the only selected one.
    virtual void Activate() = 0;
    /// The whole grid.
    virtual IXLSRangePtr Cells() = 0;
    /// A range from A1 addresses ("B2", "$C$5", "c7"); see XLSA1.h for what an address may be.
    virtual IXLSRangePtr Range(std::u16string_view cell1, std::u16string_view cell2) = 0;
    virtual IXLSRangePtr Range(std::u16string_view cell) = 0;
    /// A range from 1-based numbers, clamped to the grid and normalised.
    virtual IXLSRangePtr Range(int row1, int col1, int row2, int col2) = 0;
    /// First to last stored row and column; A1 when nothing is stored.
    virtual IXLSRangePtr UsedRange() = 0;
    /// Created on first use.
    virtual TXLSOutline& Outline() = 0;
};

class IXLSWorkSheets {
public:
    virtual ~IXLSWorkSheets() = default;
    /// Appends a sheet named "Sheet" + the first free number from Count + 1; the first sheet is activated.
    virtual IXLSWorksheet* Add() = 0;
    virtual int Count() const = 0;
    /// 1-based; nullptr outside 1..Count.
    virtual IXLSWorksheet* Item(int index) const = 0;
    virtual IXLSWorksheet* ActiveSheet() const = 0;
};

/// Save format codes.
inline constexpr int xlsFormatDefault = -1;   ///< Excel 97-2003 (BIFF8)
inline constexpr int xlsFormatExcel97 = 56;
inline constexpr int xlsFormatOpenXML = 9;

class IXLSWorkBook {
public:
    virtual ~IXLSWorkBook() = default;
    virtual IXLSWorkSheets& Sheets() = 0;
    virtual IXLSWorksheet* ActiveSheet() = 0;
    /// The implementation behind the interface (the only one there is).
    virtual TXLSWorkbook& Workbook() = 0;

    /// Saves the workbook; 1 on success, negative failure codes otherwise. Implemented by the writer
    /// (plova_xls_writer), so only programs that link it may call these.
    int SaveAs(const std::string& fileName, int format = xlsFormatDefault);
    int Save();
};

using IXLSWorkBookPtr = std::shared_ptr<IXLSWorkBook>;

/// A worksheet. Besides its interface it offers the cell store and the row and column tables to the
/// writer and to ranges.
/// Frees a range object a sheet kept for reuse (see TXLSWorksheet::KeepSpareRange).
void FreeSpareRange(IXLSRange* range) noexcept;

class TXLSWorksheet final : public IXLSWorksheet {
public:
    TXLSWorksheet(TXLSWorkbook& book, int32_t id, std::u16string name);
    ~TXLSWorksheet() override;

    std::u16string Name() const override { return m_name; }
    void setName(std::u16string_view name) override;
    int Index() const override;
    void Activate() override;
    IXLSRangePtr Cells() override;
    IXLSRangePtr Range(std::u16string_view cell1, std::u16string_view cell2) override;
    IXLSRangePtr Range(std::u16string_view cell) override;
    IXLSRangePtr Range(int row1, int col1, int row2, int col2) override;
    IXLSRangePtr UsedRange() override;
    TXLSOutline& Outline() override;

    TXLSWorkbook& Workbook() { return m_book; }
    const TXLSWorkbook& Workbook() const { return m_book; }
    int32_t Identifier() const { return m_id; }
    TXLSCellHeap& CellHeap() { return m_cells; }
    TXLSRowInfoList& RowInfo() { return m_rows; }
    TXLSColumnInfoList& ColumnInfo() { return m_cols; }
    /// Outline settings, or nullptr while nobody asked for them.
    const TXLSOutline* OutlineIfAny() const { return m_outline.get(); }
    bool Selected() const { return m_selected; }
    void setSelected(bool v) { m_selected = v; }
    bool Visible() const { return m_visible; }
    void setVisible(bool v) { m_visible = v; }
    const TXLSRect& Selection() const { return m_selection; }
    void setSelection(const TXLSRect& r) { m_selection = r; }

    /// Effective format of a position: the cell's own format when stored and above 0, else the row's
    /// when the row carries one, else the column's.
    [[gnu::always_inline]] int32_t EffectiveFormat(int32_t row, int32_t col) {
        if (const TXLSCellRef* c = m_cells.find(row, col); c && c->xf > 0) return c->xf;
        return m_cells.inheritedFormat(row, col);
    }
    /// A range object over a rectangle (0-based, already inside the grid).
    IXLSRangePtr MakeRange(const TXLSRect& r);
    /// Keeps a range object whose last handle went, for the next MakeRange to take
    /// (an export makes one per cell). False when one is kept already: the caller frees its range.
    bool KeepSpareRange(IXLSRange* range) {
        if (m_spareRange) return false;
        m_spareRange = range;
        return true;
    }

private:
    TXLSWorkbook& m_book;
    int32_t m_id;
    std::u16string m_name;
    TXLSRowInfoList m_rows;
    TXLSColumnInfoList m_cols;
    TXLSCellHeap m_cells;
    std::unique_ptr<TXLSOutline> m_outline;
    IXLSRange* m_spareRange = nullptr;  // a range object kept for reuse: no handles, no workbook pin
    bool m_selected = false;
    bool m_visible = true;
    TXLSRect m_selection{0, 0, 0, 0};
};

class TXLSWorkSheets final : public IXLSWorkSheets {
public:
    explicit TXLSWorkSheets(TXLSWorkbook& book) : m_book(book) {}
    IXLSWorksheet* Add() override;
    int Count() const override { return static_cast<int>(m_sheets.size()); }
    IXLSWorksheet* Item(int index) const override;
    IXLSWorksheet* ActiveSheet() const override { return m_active; }

    /// 0-based access for the writer.
    TXLSWorksheet& Sheet(int i) const { return *m_sheets.at(static_cast<size_t>(i)); }
    int IndexOf(const TXLSWorksheet* sheet) const;
    void setActive(TXLSWorksheet* sheet) { m_active = sheet; }
    /// True when name is a valid name for sheet (nullptr: for a new sheet).
    bool IsValidName(std::u16string_view name, const TXLSWorksheet* sheet) const;

private:
    TXLSWorkbook& m_book;
    std::vector<std::unique_ptr<TXLSWorksheet>> m_sheets;
    TXLSWorksheet* m_active = nullptr;
    int32_t m_idCounter = 0;
};

/// Turns a formula text (without "=") of a sheet into a formula; nullptr when it does not compile.
using TXLSFormulaCompiler = std::function<std::unique_ptr<TXLSFormula>(std::u16string_view text, int32_t sheetId)>;

class TXLSWorkbook final : public IXLSWorkBook,
                           public IXLSCellRefCounter,
                           public std::enable_shared_from_this<TXLSWorkbook> {
    struct Private {};

public:
    /// A new, empty workbook (no sheet) with the default palette and format tables.
    static std::shared_ptr<TXLSWorkbook> create();
    explicit TXLSWorkbook(Private);
    ~TXLSWorkbook() override;

    IXLSWorkSheets& Sheets() override { return m_sheets; }
    IXLSWorksheet* ActiveSheet() override { return m_sheets.ActiveSheet(); }
    TXLSWorkbook& Workbook() override { return *this; }

    TXLSWorkSheets& WorkSheets() { return m_sheets; }
    TXLSColorManager& Palette() { return m_palette; }
    TXLSStyleXFs& XFs() { return m_xfs; }
    TXLSStringTable& Strings() { return m_strings; }

    uint16_t CodePage() const { return 1252; }
    std::u16string_view SheetNamePrefix() const { return u"Sheet"; }
    bool Date1904() const { return m_date1904; }
    void setDate1904(bool v) { m_date1904 = v; }
    /// Raised by one after each value assignment.
    int32_t Modified() const { return m_modified; }
    void Touch() {
        // The counter runs from 1; -1 marks a counter that ran over and starts again.
        m_modified = m_modified == -1 || m_modified == INT32_MAX ? 1 : m_modified + 1;
    }

    /// The formula compiler; the default one compiles nothing, so "=..." texts stay texts.
    void setFormulaCompiler(TXLSFormulaCompiler c) { m_compiler = std::move(c); }
    std::unique_ptr<TXLSFormula> CompileFormula(std::u16string_view text, int32_t sheetId) const;

    /// Handles of ranges and facades. A workbook stays alive while a handle exists, as if each held a
    /// shared pointer, but the count is a plain integer: handles come and go several times per cell, and
    /// a workbook with all its ranges and facades is used from one thread at a time. When the last
    /// shared pointer goes while handles exist, the last handle frees the workbook.
    void pinHandle() { ++m_handles; }
    void unpinHandle() {
        if (--m_handles == 0 && m_orphaned) delete this;
    }

    // IXLSCellRefCounter
    void xfAddRef(int32_t xf) override { m_xfs.AddRef(xf); }
    void xfRelease(int32_t xf) override { m_xfs.Release(xf); }
    void textRelease(int32_t textIndex) override { m_strings.ReleaseString(textIndex); }

private:
    TXLSColorManager m_palette;
    TXLSStyleXFs m_xfs;
    TXLSStringTable m_strings;
    TXLSWorkSheets m_sheets;
    bool m_date1904 = false;
    int32_t m_modified = 1;
    TXLSFormulaCompiler m_compiler;
    int64_t m_handles = 0;
    bool m_orphaned = false;  // the last shared pointer went while handles existed
    /// Deleter of the shared pointers create() hands out.
    static void release(TXLSWorkbook* book);
};

}  // namespace plova::xls
