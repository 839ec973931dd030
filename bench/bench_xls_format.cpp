// Formatting speed and memory of the workbook model on the product-master sheet shape.
//
// The sheet is filled the way the dataset exporter fills it: a header row at row 7 from column B
// (value, column width, header font, fill, thin black borders, centred) and one detail row per product
// (value, detail font, a read of the top border, horizontal alignment by field kind), one range call
// per cell and attribute. Printed figures:
//   xls.format[_<rows>].cells_per_second   cell formattings per second: one attribute applied to one
//                                          cell (values and the border read not counted)
//   xls.format[_<rows>].rows_per_second    product rows written and formatted per second
//   xls.format[_<rows>].bytes_per_cell     heap growth of the whole workbook per stored cell
// The name without a row count is the 65,535-row run; 262,140 rows go to four sheets as the exporter
// splits them. Rates use the process's CPU time, so that other work on a shared machine does not count.
#include <malloc.h>

#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/Variant.h"
#include "xls/XLSWorkbook.h"

using namespace plova::xls;
using plova::rt::Variant;

namespace {

enum class Kind { Code, Name, ShortText, Price, SmallInt };

std::vector<Kind> masterColumns() {
    std::vector<Kind> k;
    k.push_back(Kind::Code);
    k.push_back(Kind::Name);
    for (int i = 0; i < 10; ++i) k.push_back(Kind::ShortText);
    for (int i = 0; i < 8; ++i) k.push_back(Kind::Price);
    while (k.size() < 82) k.push_back(Kind::SmallInt);
    return k;
}

std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

constexpr uint32_t kHeaderColor = 0x808040;  // red 64, green 128, blue 128
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr int kRowsPerSheet = 65535;

struct Counts {
    long long formattings = 0;
    long long rows = 0;
};

void applyFont(IXLSRange& cell, uint32_t colour, Counts& n) {
    auto f = cell.Font();
    f->setCharset(0);
    f->setName(u"Arial");
    f->setSize(8);
    f->setColor(colour);
    f->setBold(false);
    f->setItalic(false);
    n.formattings += 6;
}

void writeHeader(IXLSWorksheet& sheet, const std::vector<Kind>& cols, Counts& n) {
    for (size_t i = 0; i < cols.size(); ++i) {
        auto cell = sheet.Range(7, int(i) + 2, 7, int(i) + 2);
        cell->EntireColumn()->setColumnWidth(Variant(cols[i] == Kind::Name ? 40 : 12));
        cell->setValue(Variant(u16("kolom_" + std::to_string(i))));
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

void writeDetailRow(IXLSWorksheet& sheet, int row, long long record, const std::vector<Kind>& cols, Counts& n) {
    static const char16_t* shortTexts[] = {u"100000", u"Ak", u"PCS", u"0", u"BOX", u"DUS", u"T", u"Y"};
    for (size_t i = 0; i < cols.size(); ++i) {
        auto cell = sheet.Range(row, int(i) + 2, row, int(i) + 2);
        bool text = true;
        switch (cols[i]) {
        case Kind::Code: cell->setValue(Variant(u16("PRD" + std::to_string(100000 + record)))); break;
        case Kind::Name: cell->setValue(Variant(u16("Produk nomor " + std::to_string(record) + " 250 ML"))); break;
        case Kind::ShortText: cell->setValue(Variant(std::u16string(shortTexts[(record + i) % 8]))); break;
        case Kind::Price:
            cell->setValue(Variant(double((record * 37 + i * 11) % 100000) / 100.0));
            text = false;
            break;
        case Kind::SmallInt:
            cell->setValue(Variant(int((record + i) % 24)));
            text = false;
            break;
        }
        applyFont(*cell, kBlack, n);
        (void)cell->Borders()->Item(xlcode::xlEdgeTop)->LineStyle();
        cell->setHorizontalAlignment(text ? xlcode::xlLeft : xlcode::xlRight);
        n.formattings += 1;
    }
    ++n.rows;
}

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

size_t heapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

void run(const char* name, long long records) {
    const std::vector<Kind> cols = masterColumns();
    Counts n;
    const size_t heapBefore = heapInUse();
    const double t0 = cpuSeconds();
    auto book = TXLSWorkbook::create();
    long long stored = 0;
    for (long long done = 0; done < records;) {
        IXLSWorksheet& sheet = *book->Sheets().Add();
        writeHeader(sheet, cols, n);
        int row = 8;
        for (; done < records && row - 8 < kRowsPerSheet; ++done, ++row) writeDetailRow(sheet, row, done + 1, cols, n);
        stored += static_cast<TXLSWorksheet&>(sheet).CellHeap().cellCount();
    }
    const double t1 = cpuSeconds();
    const size_t heapAfter = heapInUse();
    const double secs = t1 - t0;
    std::printf("%s.cells_per_second: %.0f cells/s\n", name, n.formattings / secs);
    std::printf("%s.rows_per_second: %.0f rows/s\n", name, n.rows / secs);
    std::printf("%s.bytes_per_cell: %.1f B\n", name, double(heapAfter - heapBefore) / double(stored));
    std::fflush(stdout);
}

}  // namespace

int main() {
    run("xls.format_10000", 10000);
    run("xls.format", 65535);
    run("xls.format_262140", 262140);
    return 0;
}
