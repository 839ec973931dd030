// Time to save a product-master sized workbook as .xls, and the file size.
// Prints "name: value unit" lines; the file goes to $PLOVA_BENCH_OUT (or the temporary folder).

#include "runtime/Variant.h"
#include "xls/XLSWorkbook.h"
#include "xls/XLSWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace plova::xls;
using plova::rt::Variant;
namespace fs = std::filesystem;

namespace {

std::u16string text(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// A sheet shaped like the master export: a title line, a header row and one row per product with codes,
// names, units, prices and quantities.
std::shared_ptr<TXLSWorkbook> buildBook(int products)
{
    auto book = TXLSWorkbook::create();
    auto& sheet = *static_cast<TXLSWorksheet*>(book->Sheets().Add());
    sheet.Range(1, 1, 1, 1)->setValue(Variant(u"MASTER BARANG"));
    sheet.Range(1, 1, 1, 8)->Font()->setBold(true);
    sheet.Range(1, 1, 1, 8)->Merge();
    const char* headers[] = {"Kode", "Nama", "Satuan", "Harga", "Stok", "Gudang", "Aktif", "Diskon"};
    for (int c = 0; c < 8; ++c)
        sheet.Range(3, c + 1, 3, c + 1)->setValue(Variant(text(headers[c])));
    sheet.Range(3, 1, 3, 8)->Font()->setBold(true);
    for (int i = 0; i < products; ++i) {
        const int r = 4 + i;
        sheet.Range(r, 1, r, 1)->setValue(Variant(text("BRG-" + std::to_string(100000 + i))));
        sheet.Range(r, 2, r, 2)->setValue(Variant(text("Produk nomor " + std::to_string(i) + " kemasan sedang")));
        sheet.Range(r, 3, r, 3)->setValue(Variant(i % 3 == 0 ? u"PCS" : i % 3 == 1 ? u"BOX" : u"KRT"));
        sheet.Range(r, 4, r, 4)->setValue(Variant(1500.0 + i * 12.75));
        sheet.Range(r, 5, r, 5)->setValue(Variant(i % 500));
        sheet.Range(r, 6, r, 6)->setValue(Variant(u"GD01"));
        sheet.Range(r, 7, r, 7)->setValue(Variant(i % 7 != 0));
        sheet.Range(r, 8, r, 8)->setValue(Variant(0.1 * (i % 4)));
    }
    sheet.Range(4, 4, 3 + products, 4)->setNumberFormat(u"#,##0.00");
    sheet.Range(1, 1, 1, 8)->setColumnWidth(Variant(16.0));
    return book;
}

} // namespace

int main()
{
    const char* outEnv = std::getenv("PLOVA_BENCH_OUT");
    const fs::path out = outEnv ? fs::path(outEnv) : fs::temp_directory_path();
    for (int products : {10000, 60000}) {
        const auto b0 = std::chrono::steady_clock::now();
        auto book = buildBook(products);
        const double buildMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - b0).count();
        const fs::path file = out / ("bench_xls_save_" + std::to_string(products) + ".xls");
        std::vector<double> ms;
        for (int run = 0; run < 5; ++run) {
            const auto t0 = std::chrono::steady_clock::now();
            if (book->SaveAs(file.string()) != 1) {
                std::fprintf(stderr, "bench_xls_save: saving %s failed\n", file.c_str());
                return 1;
            }
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        std::sort(ms.begin(), ms.end());
        std::printf("xls_save_%d_products_median: %.1f ms\n", products, ms[ms.size() / 2]);
        // Filling the model and saving once, comparable with the xlwt figure (xlwt builds while writing).
        std::printf("xls_build_and_save_%d_products: %.1f ms\n", products, buildMs + ms[ms.size() / 2]);
        std::printf("xls_save_%d_products_file_size: %ju bytes\n", products, std::uintmax_t(fs::file_size(file)));
    }
    return 0;
}
