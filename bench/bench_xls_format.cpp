// Formatting speed and memory of the workbook model on the product-master sheet shape.
//
// The sheet is filled the way the dataset exporter fills it: a header row at row 7 from column B
// (value, column width, header font, fill, thin black borders, centred) and one detail row per product
// (value, detail font, a read of the top border, horizontal alignment by field kind), one range call
// per cell and attribute. Printed figures:
//   xls.format[_<rows>].cells_per_second   cell formattings per second: one attribute applied to one
//                                          cell (values and the border read not counted)
//   xls.format[_<rows>].rows_per_second    product rows written and formatted per second
//   xls.format[_<rows>].bytes_per_cell     memory growth of the whole workbook (heap and large areas) per
//                                          stored cell
// The sheet shape and its fill are in master_shape.h. The name without a row count is one full sheet
// (products on rows 8..65535, as the exporter's 65535 rows per sheet allow); 262,112 products fill four
// such sheets. Rates use the process's CPU time, so that other work on a shared machine does not count.
#include <malloc.h>

#include <ctime>
#include <cstdio>

#include "master_shape.h"
#include "platform/LargeMemory.h"
#include "xls/XLSWorkbook.h"

using namespace plova::xls;
using namespace plova::bench;

namespace {

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The heap plus the large areas the cell store takes outside it.
size_t heapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd + plova::platform::MappedLargeBytes(); }

void run(const char* name, long long records) {
    Counts n;
    const size_t heapBefore = heapInUse();
    const double t0 = cpuSeconds();
    auto book = TXLSWorkbook::create();
    fillMaster(*book, records, n, false);
    const double t1 = cpuSeconds();
    const size_t heapAfter = heapInUse();
    long long stored = 0;
    for (int i = 0; i < book->WorkSheets().Count(); ++i) stored += book->WorkSheets().Sheet(i).CellHeap().cellCount();
    const double secs = t1 - t0;
    std::printf("%s.cells_per_second: %.0f cells/s\n", name, n.formattings / secs);
    std::printf("%s.rows_per_second: %.0f rows/s\n", name, n.rows / secs);
    std::printf("%s.bytes_per_cell: %.1f B\n", name, double(heapAfter - heapBefore) / double(stored));
    std::fflush(stdout);
}

}  // namespace

int main() {
    run("xls.format_10000", 10000);
    run("xls.format", kDetailRowsPerSheet);
    run("xls.format_262112", 4LL * kDetailRowsPerSheet);
    return 0;
}
