// A workbook of several sheets opened by LibreOffice (headless) and converted to CSV, one file per sheet:
// every sheet's texts, numbers, dates and booleans come out as written. LibreOffice runs with a profile
// of its own in a temporary folder and under a time limit, so a hang fails the test instead of blocking.

#include "test_writer_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/wait.h>

using namespace plova::xls;
using namespace plova::xls::testing_support;
using plova::rt::Variant;
namespace fs = std::filesystem;

namespace {

constexpr int kTimeLimitSeconds = 240;

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        v.push_back(line);
    }
    return v;
}

std::string findOffice()
{
    for (const char* candidate : {"/usr/bin/soffice", "/usr/bin/libreoffice", "/usr/lib/libreoffice/program/soffice"})
        if (::access(candidate, X_OK) == 0)
            return candidate;
    return {};
}

struct Conversion {
    bool ran = false;            // LibreOffice finished within the time limit
    std::string output;          // what it printed
    std::map<std::string, std::vector<std::string>> sheets; // CSV file name -> lines
};

/// Converts @p file to CSV, one file per sheet (sheet -1: all of them): UTF-8, comma separated, texts
/// quoted only as needed, numbers as stored rather than as shown, and formulas as formulas. LibreOffice
/// keeps a boolean cell as the formula =TRUE() or =FALSE(), so a boolean shows as one and a number 1 or 0
/// cannot pass for it.
Conversion convertAllSheets(const std::string& office, const fs::path& file, const fs::path& work)
{
    const fs::path profile = work / "profile";
    const fs::path out = work / "csv";
    fs::create_directories(out);
    const std::string filter = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,true,false,-1";
    const std::string cmd = "HOME='" + work.string() + "' timeout -k 10 " + std::to_string(kTimeLimitSeconds) +
                            " '" + office + "' '-env:UserInstallation=file://" + profile.string() +
                            "' --headless --norestore --nolockcheck --convert-to '" + filter + "' --outdir '" +
                            out.string() + "' '" + file.string() + "' 2>&1";
    Conversion c;
    if (FILE* pipe = ::popen(cmd.c_str(), "r")) {
        std::array<char, 4096> buf{};
        std::size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0)
            c.output.append(buf.data(), n);
        const int status = ::pclose(pipe);
        c.ran = WIFEXITED(status) && WEXITSTATUS(status) != 124 && WEXITSTATUS(status) != 137;
    }
    for (auto& e : fs::directory_iterator(out))
        c.sheets[e.path().filename().string()] = linesOf(readFile(e.path()));
    return c;
}

TEST(LibreOfficeTest, EverySheetConvertsToCsvWithTheWrittenValues)
{
    const std::string office = findOffice();
    if (office.empty())
        GTEST_SKIP() << "LibreOffice is not installed (./setup installs it)";

    auto book = TXLSWorkbook::create();
    TXLSWorksheet& products = addSheet(*book);
    products.setName(u"Produk");
    put(products, 1, 1, Variant(u"Kode"));
    put(products, 1, 2, Variant(u"Nama"));
    put(products, 1, 3, Variant(u"Aktif"));
    put(products, 2, 1, Variant(u"BRG-001"));
    put(products, 2, 2, Variant(u"Kopi \u00C9l\u00E8ve \u4E2D\u6587"));
    put(products, 2, 3, Variant(true));
    put(products, 3, 1, Variant(u"BRG-002"));
    put(products, 3, 2, Variant(u"Teh \"Melati\", 250 g"));
    put(products, 3, 3, Variant(false));

    TXLSWorksheet& prices = addSheet(*book);
    prices.setName(u"Harga");
    put(prices, 1, 1, Variant(u"Kode"));
    put(prices, 1, 2, Variant(u"Harga"));
    put(prices, 1, 3, Variant(u"Stok"));
    put(prices, 2, 1, Variant(u"BRG-001"));
    put(prices, 2, 2, Variant(12500.75));
    put(prices, 2, 3, Variant(-3));
    put(prices, 3, 1, Variant(u"BRG-002"));
    put(prices, 3, 2, Variant(0.125));
    put(prices, 3, 3, Variant(536870912));
    put(prices, 4, 1, Variant(u"BRG-003"));
    put(prices, 4, 2, Variant(3.14159265358979));
    put(prices, 4, 3, Variant(-0.000123));
    put(prices, 5, 4, Variant(u"sparse"));

    TXLSWorksheet& dates = addSheet(*book);
    dates.setName(u"Tanggal \u00C9");
    put(dates, 1, 1, Variant(u"Mulai"));
    put(dates, 2, 1, Variant::fromDate(45000.0)); // 15 March 2023
    put(dates, 3, 1, Variant::fromDate(36526.0)); // 1 January 2000
    dates.Range(2, 1, 3, 1)->setNumberFormat(u"yyyy-mm-dd");
    put(dates, 1, 2, Variant(u"Jam"));
    put(dates, 2, 2, Variant::fromDate(45000.75)); // 18:00
    dates.Range(2, 2, 2, 2)->setNumberFormat(u"yyyy-mm-dd hh:mm");

    TempDir dir;
    const fs::path file = dir.path() / "master.xls";
    ASSERT_EQ(book->SaveAs(file.string()), 1);

    const Conversion c = convertAllSheets(office, file, dir.path());
    ASSERT_TRUE(c.ran) << "LibreOffice did not finish within " << kTimeLimitSeconds << " s: " << c.output;
    using Lines = std::vector<std::string>;
    const std::map<std::string, Lines> expected{
        {"master-Produk.csv",
         Lines{"Kode,Nama,Aktif", "BRG-001,Kopi \u00C9l\u00E8ve \u4E2D\u6587,=TRUE()",
               "BRG-002,\"Teh \"\"Melati\"\", 250 g\",=FALSE()"}},
        {"master-Harga.csv",
         Lines{"Kode,Harga,Stok,", "BRG-001,12500.75,-3,", "BRG-002,0.125,536870912,",
               "BRG-003,3.14159265358979,-0.000123,", ",,,sparse"}},
        {"master-Tanggal \u00C9.csv", Lines{"Mulai,Jam", "2023-03-15,2023-03-15 18:00:00", "2000-01-01,"}},
    };
    EXPECT_EQ(c.sheets, expected) << c.output;
}

} // namespace
