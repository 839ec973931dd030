// The product-master sheet shape shared by the workbook benchmarks: 82 columns (a product code, a
// product name, ten short code texts, eight prices with two decimals, the rest small integers), a
// header row at row 7 from column B and one detail row per product, filled the way the dataset
// exporter fills it for the master export:
//   header cell: column width, value, header font (Arial 8, white, regular), fill 0x808040,
//                thin black borders on all four edges, centred both ways;
//   detail cell: value, detail font (Arial 8, black, regular), a read of the top border (the detail
//                border style is none, so no line is set), left alignment for texts and right
//                alignment for numbers.
// The prices come from money columns, which the exporter gives the number format "#,##0.00" on every
// detail cell; that format is applied to each price column's detail rows in one range call.
//
// bench/xlwt_master.py writes the same values with the same formats; keep the two in step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/Variant.h"
#include "xls/XLSWorkbook.h"

namespace plova::bench {

enum class Kind { Code, Name, ShortText, Price, SmallInt };

inline std::vector<Kind> masterColumns()
{
    std::vector<Kind> k;
    k.push_back(Kind::Code);
    k.push_back(Kind::Name);
    for (int i = 0; i < 10; ++i) k.push_back(Kind::ShortText);
    for (int i = 0; i < 8; ++i) k.push_back(Kind::Price);
    while (k.size() < 82) k.push_back(Kind::SmallInt);
    return k;
}

inline std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

inline constexpr uint32_t kHeaderColor = 0x808040;  // red 64, green 128, blue 128
inline constexpr uint32_t kWhite = 0xFFFFFF;
inline constexpr uint32_t kBlack = 0x000000;
inline constexpr int kRowsPerSheet = 65535;  // the exporter's RowsPerSheet: last row a record starts on
inline constexpr int kHeaderRow = 7;          // StartRow 6
inline constexpr int kFirstCol = 2;           // StartCol 1
inline constexpr int kFirstDetailRow = kHeaderRow + 1;
/// Detail rows per sheet: rows 8..65535.
inline constexpr int kDetailRowsPerSheet = kRowsPerSheet - kHeaderRow;
inline const char16_t* const kPriceFormat = u"#,##0.00";

/// Counts of what a fill did.
struct Counts {
    long long formattings = 0;  ///< one attribute applied to one cell
    long long rows = 0;         ///< product rows
};

inline void applyFont(xls::IXLSRange& cell, uint32_t colour, Counts& n)
{
    auto f = cell.Font();
    f->setCharset(0);
    f->setName(u"Arial");
    f->setSize(8);
    f->setColor(colour);
    f->setBold(false);
    f->setItalic(false);
    n.formattings += 6;
}

inline std::u16string headerText(size_t col) { return u16("kolom_" + std::to_string(col)); }
inline int columnWidth(Kind k) { return k == Kind::Name ? 40 : 12; }

inline void writeHeader(xls::IXLSWorksheet& sheet, const std::vector<Kind>& cols, Counts& n)
{
    using namespace xls;
    for (size_t i = 0; i < cols.size(); ++i) {
        auto cell = sheet.Range(kHeaderRow, int(i) + kFirstCol, kHeaderRow, int(i) + kFirstCol);
        cell->EntireColumn()->setColumnWidth(rt::Variant(columnWidth(cols[i])));
        cell->setValue(rt::Variant(headerText(i)));
        applyFont(*cell, kWhite, n);
        cell->Interior()->setColor(kHeaderColor);
        auto borders = cell->Borders();
        borders->setLineStyle(xlcode::xlContinuous);
        borders->setWeight(xlcode::xlThin);
        borders->setColor(kBlack);
        cell->setHorizontalAlignment(xlcode::xlCenter);
        cell->setVerticalAlignment(xlcode::xlCenter);
        n.formattings += 7;
    }
}

inline const char16_t* const kShortTexts[] = {u"100000", u"Ak", u"PCS", u"0", u"BOX", u"DUS", u"T", u"Y"};

/// The value of column @p col (0-based) of product @p record (1-based).
inline rt::Variant detailValue(Kind kind, long long record, size_t col)
{
    switch (kind) {
    case Kind::Code: return rt::Variant(u16("PRD" + std::to_string(100000 + record)));
    case Kind::Name: return rt::Variant(u16("Produk nomor " + std::to_string(record) + " 250 ML"));
    case Kind::ShortText: return rt::Variant(std::u16string(kShortTexts[(record + static_cast<long long>(col)) % 8]));
    case Kind::Price: return rt::Variant(double((record * 37 + static_cast<long long>(col) * 11) % 100000) / 100.0);
    case Kind::SmallInt: return rt::Variant(int((record + static_cast<long long>(col)) % 24));
    }
    return {};
}

inline bool isText(Kind k) { return k == Kind::Code || k == Kind::Name || k == Kind::ShortText; }

inline void writeDetailRow(xls::IXLSWorksheet& sheet, int row, long long record, const std::vector<Kind>& cols,
                           Counts& n)
{
    using namespace xls;
    for (size_t i = 0; i < cols.size(); ++i) {
        auto cell = sheet.Range(row, int(i) + kFirstCol, row, int(i) + kFirstCol);
        cell->setValue(detailValue(cols[i], record, i));
        applyFont(*cell, kBlack, n);
        (void)cell->Borders()->Item(xlcode::xlEdgeTop)->LineStyle();
        cell->setHorizontalAlignment(isText(cols[i]) ? xlcode::xlLeft : xlcode::xlRight);
        n.formattings += 1;
    }
    ++n.rows;
}

/// The price columns' number format over detail rows @p firstRow..@p lastRow, one call per column.
inline void writePriceFormats(xls::IXLSWorksheet& sheet, int firstRow, int lastRow, const std::vector<Kind>& cols,
                              Counts& n)
{
    if (lastRow < firstRow) return;
    for (size_t i = 0; i < cols.size(); ++i) {
        if (cols[i] != Kind::Price) continue;
        const int c = int(i) + kFirstCol;
        sheet.Range(firstRow, c, lastRow, c)->setNumberFormat(kPriceFormat);
        n.formattings += lastRow - firstRow + 1;
    }
}

/// Fills @p book with @p records products, a new sheet (with its own header) every kDetailRowsPerSheet
/// products, as the exporter splits them. @return the number of sheets.
inline int fillMaster(xls::IXLSWorkBook& book, long long records, Counts& n, bool priceFormats)
{
    const std::vector<Kind> cols = masterColumns();
    int sheets = 0;
    for (long long done = 0; done < records || sheets == 0;) {
        xls::IXLSWorksheet& sheet = *book.Sheets().Add();
        ++sheets;
        writeHeader(sheet, cols, n);
        int row = kFirstDetailRow;
        for (; done < records && row <= kRowsPerSheet; ++done, ++row) writeDetailRow(sheet, row, done + 1, cols, n);
        if (priceFormats) writePriceFormats(sheet, kFirstDetailRow, row - 1, cols, n);
    }
    return sheets;
}

}  // namespace plova::bench
