// Whole workbooks saved through SaveAs and read back by xlrd (tests/support/xls_read.py): values, formats,
// merges, widths and heights; and the results of SaveAs and Save.

#include "test_writer_support.h"

#include <fstream>
#include <iterator>

using namespace plova::xls;
using namespace plova::xls::testing_support;
using plova::rt::Variant;
namespace fs = std::filesystem;

namespace {

using testing::Contains;
using testing::IsEmpty;

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> read(const fs::path& file)
{
    auto lines = runScript("xls_read.py", file);
    EXPECT_THAT(linesStarting(lines, "log "), IsEmpty()) << "xlrd reported problems";
    EXPECT_THAT(linesStarting(lines, "error "), IsEmpty());
    return lines;
}

class MemorySink final : public TXLSByteSink {
public:
    std::size_t write(const void* data, std::size_t size) override
    {
        bytes.append(static_cast<const char*>(data), size);
        return size;
    }
    std::string bytes;
};

TEST(SavedWorkbookTest, ReaderSeesValuesFormatsMergesWidthsAndHeights)
{
    TempDir dir;
    auto book = TXLSWorkbook::create();
    TXLSWorksheet& s = addSheet(*book);
    put(s, 1, 2, Variant(u"MASTER BARANG"));
    s.Range(1, 2, 1, 6)->Font()->setBold(true);
    s.Range(1, 2, 1, 6)->Merge();
    put(s, 3, 1, Variant(u"Kode"));
    put(s, 3, 2, Variant(u"Nama \u00C9l\u00E8ve \u4E2D"));
    put(s, 4, 1, Variant(5));
    put(s, 4, 2, Variant(-1));
    put(s, 4, 3, Variant(1.23));
    put(s, 4, 4, Variant(0.123456789));
    put(s, 4, 5, Variant(1.0E+300));
    put(s, 4, 6, Variant(536870912));
    put(s, 5, 1, Variant(1234.56));
    s.Range(5, 1, 5, 1)->setNumberFormat(u"#,##0.00");
    put(s, 5, 2, Variant::fromDate(45000.5));
    s.Range(5, 2, 5, 2)->setNumberFormat(u"dd/mm/yyyy hh:mm");
    put(s, 5, 3, Variant(true));
    put(s, 5, 4, Variant(u"Kode")); // shared with A3
    s.Range(1, 1, 1, 1)->setColumnWidth(Variant(12.0));
    s.Range(1, 2, 1, 3)->setColumnWidth(Variant(40.0));
    s.Range(3, 1, 3, 1)->setRowHeight(24.0);

    const fs::path file = dir.path() / "master.xls";
    ASSERT_EQ(book->SaveAs(file.string()), 1);
    const auto lines = read(file);

    EXPECT_THAT(lines, Contains("book sheets=1 datemode=0"));
    EXPECT_THAT(lines, Contains("sheet 0 \"Sheet1\" rows=5 cols=6 visibility=0"));
    for (const char* expected : {
             "cell 0 0 1 text \"MASTER BARANG\"",
             "cell 0 2 0 text \"Kode\"",
             "cell 0 2 1 text \"Nama \\u00c9l\\u00e8ve \\u4e2d\"",
             "cell 0 3 0 number 5.0",
             "cell 0 3 1 number -1.0",
             "cell 0 3 2 number 1.23",
             "cell 0 3 3 number 0.123456789",
             "cell 0 3 4 number 1e+300",
             "cell 0 3 5 number 536870912.0",
             "cell 0 4 0 number 1234.56",
             "cell 0 4 1 date 45000.5",
             "cell 0 4 2 bool 1",
             "cell 0 4 3 text \"Kode\"",
             "merge 0 0 0 1 5",
             "rowheight 0 2 480 custom=1 hidden=0",
         })
        EXPECT_THAT(lines, Contains(expected));
    // Widths as the model stores them, in 1/256 of a character.
    for (int col : {0, 1, 2}) {
        const std::string width = std::to_string(s.ColumnInfo().entry(col)->width);
        EXPECT_THAT(lines, Contains("colwidth 0 " + std::to_string(col) + " " + width + " hidden=0"));
    }
    EXPECT_GT(s.ColumnInfo().entry(1)->width, s.ColumnInfo().entry(0)->width);

    const auto fmt = linesStarting(lines, "fmt 0 ");
    auto fmtOf = [&](const std::string& cell) {
        for (auto& l : fmt)
            if (l.rfind("fmt 0 " + cell + " ", 0) == 0)
                return l;
        return std::string("none");
    };
    EXPECT_NE(fmtOf("0 1").find("weight=700"), std::string::npos) << fmtOf("0 1");
    EXPECT_NE(fmtOf("4 0").find("format=\"#,##0.00\""), std::string::npos) << fmtOf("4 0");
    EXPECT_NE(fmtOf("4 1").find("format=\"dd/mm/yyyy hh:mm\""), std::string::npos) << fmtOf("4 1");
    EXPECT_NE(fmtOf("3 0").find("font=\"Arial\" height=200 weight=400"), std::string::npos) << fmtOf("3 0");
}

TEST(SavedWorkbookTest, ManyRowsAndTextsSpanContinueRecordsAndRowBlocks)
{
    TempDir dir;
    auto book = TXLSWorkbook::create();
    TXLSWorksheet& s = addSheet(*book);
    const int rows = 3000;
    for (int r = 1; r <= rows; ++r) {
        std::u16string code = u"BRG-";
        for (char c : std::to_string(r))
            code.push_back(char16_t(c));
        put(s, r, 1, Variant(code));
        put(s, r, 2, Variant(r * 0.25));
        put(s, r, 3, Variant(u"Satuan"));
    }
    put(s, rows + 1, 1, Variant(std::u16string(6000, u'\u00E9'))); // one text longer than a record

    const fs::path file = dir.path() / "big.xls";
    ASSERT_EQ(book->SaveAs(file.string()), 1);
    const auto lines = read(file);
    EXPECT_THAT(lines, Contains("sheet 0 \"Sheet1\" rows=3001 cols=3 visibility=0"));
    EXPECT_EQ(linesStarting(lines, "cell 0 ").size(), std::size_t(3 * rows + 1));
    EXPECT_THAT(lines, Contains("cell 0 0 0 text \"BRG-1\""));
    EXPECT_THAT(lines, Contains("cell 0 1499 0 text \"BRG-1500\""));
    EXPECT_THAT(lines, Contains("cell 0 2999 1 number 750.0"));
    EXPECT_THAT(lines, Contains("cell 0 2999 2 text \"Satuan\""));
    std::string longText = "cell 0 3000 0 text \"";
    for (int i = 0; i < 6000; ++i)
        longText += "\\u00e9";
    EXPECT_THAT(lines, Contains(longText + "\""));
}

// A spreadsheet application opens the file too: LibreOffice shows the cells with their formats.
TEST(SavedWorkbookTest, LibreOfficeShowsTheCellsAsFormatted)
{
    TempDir dir;
    auto book = TXLSWorkbook::create();
    TXLSWorksheet& s = addSheet(*book);
    put(s, 1, 1, Variant(u"MASTER BARANG"));
    s.Range(1, 1, 1, 4)->Merge();
    put(s, 2, 1, Variant(u"Kode"));
    put(s, 2, 2, Variant(u"Nama"));
    put(s, 2, 3, Variant(u"Harga"));
    put(s, 2, 4, Variant(u"Tanggal"));
    const int rows = 1200; // enough texts for CONTINUE records and several row blocks
    for (int r = 0; r < rows; ++r) {
        std::u16string code = u"BRG-";
        for (char c : std::to_string(r))
            code.push_back(char16_t(c));
        put(s, 3 + r, 1, Variant(code));
        put(s, 3 + r, 2, Variant(std::u16string(u"Produk \u00C9l\u00E8ve \u4E2D ") + code));
        put(s, 3 + r, 3, Variant(1234.5 + r));
        put(s, 3 + r, 4, Variant::fromDate(45000.0 + r));
    }
    s.Range(3, 3, 2 + rows, 3)->setNumberFormat(u"#,##0.00");
    s.Range(3, 4, 2 + rows, 4)->setNumberFormat(u"dd/mm/yyyy");
    const fs::path file = dir.path() / "lo.xls";
    ASSERT_EQ(book->SaveAs(file.string()), 1);

    const auto lines = runScript("xls_libreoffice.py", file);
    if (lines.size() == 1 && lines[0] == "unavailable")
        GTEST_SKIP() << "LibreOffice is not installed (./setup installs it)";
    ASSERT_EQ(lines.size(), std::size_t(2 + rows)) << (lines.empty() ? "" : lines[0]);
    EXPECT_EQ(lines[0], "MASTER BARANG,,,");
    EXPECT_EQ(lines[1], "Kode,Nama,Harga,Tanggal");
    EXPECT_EQ(lines[2], "BRG-0,Produk \u00C9l\u00E8ve \u4E2D BRG-0,\"1,234.50\",15/03/2023");
    EXPECT_EQ(lines[2 + 999], "BRG-999,Produk \u00C9l\u00E8ve \u4E2D BRG-999,\"2,233.50\",08/12/2025");
    EXPECT_EQ(lines.back(), "BRG-1199,Produk \u00C9l\u00E8ve \u4E2D BRG-1199,\"2,433.50\",26/06/2026");
}

TEST(SavedWorkbookTest, StreamSaveGivesTheSameWorkbookAsAFile)
{
    TempDir dir;
    auto book = TXLSWorkbook::create();
    put(addSheet(*book), 2, 2, Variant(u"x"));
    MemorySink sink;
    ASSERT_EQ(SaveWorkbookAs(*book, sink), 1);
    ASSERT_FALSE(sink.bytes.empty());
    const fs::path fromStream = dir.path() / "stream.xls";
    std::ofstream(fromStream, std::ios::binary) << sink.bytes;
    EXPECT_THAT(read(fromStream), Contains("cell 0 1 1 text \"x\""));
    const auto streams = runScript("xls_ole_streams.py", fromStream);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].rfind("stream Workbook ", 0), 0u);

    const fs::path file = dir.path() / "file.xls";
    ASSERT_EQ(SaveWorkbookAs(*book, file.string()), 1);
    EXPECT_EQ(runScript("xls_ole_streams.py", file), streams) << "the same Workbook stream either way";
}

struct SaveCase {
    const char* name;
    std::string fileName; // relative to the temporary folder unless it is blank
    int format;
    int expected;
    bool fileExpected;
};

class SaveAsResultTest : public testing::TestWithParam<SaveCase> {};

TEST_P(SaveAsResultTest, ResultAndFile)
{
    const auto& c = GetParam();
    TempDir dir;
    auto book = TXLSWorkbook::create();
    put(addSheet(*book), 1, 1, Variant(1));
    const bool blank = c.fileName.find_first_not_of(" \t\r\n") == std::string::npos;
    const std::string name = blank ? c.fileName : (dir.path() / c.fileName).string();
    EXPECT_EQ(book->SaveAs(name, c.format), c.expected);
    std::size_t files = 0;
    for (auto& e : fs::recursive_directory_iterator(dir.path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, c.fileExpected ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveAsResultTest,
    testing::Values(SaveCase{"Default", "a.xls", xlsFormatDefault, 1, true},
                    SaveCase{"Biff8Code", "a.xls", kXLSFormatBIFF8, 1, true},
                    SaveCase{"Excel97Code", "a.xls", xlsFormatExcel97, 1, true},
                    SaveCase{"OtherFormat", "a.xls", 5, -1, false},
                    SaveCase{"OnlySpaces", "   ", kXLSFormatBIFF8, -1, false},
                    SaveCase{"ControlCharacters", " \t\r\n", kXLSFormatBIFF8, -1, false},
                    SaveCase{"MissingFolder", "no/such/folder/a.xls", kXLSFormatBIFF8, -2, false}),
    [](const testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

TEST(SaveTest, SaveNeedsARememberedFileNameAndReplacesTheFile)
{
    TempDir dir;
    auto book = TXLSWorkbook::create();
    TXLSWorksheet& s = addSheet(*book);
    put(s, 1, 1, Variant(u"first"));
    EXPECT_EQ(book->Save(), -4) << "nothing saved yet";
    EXPECT_EQ(book->SaveAs((dir.path() / "missing" / "a.xls").string()), -2);
    EXPECT_EQ(book->Save(), -4) << "a file that could not be created is not remembered";

    const fs::path file = dir.path() / "a.xls";
    ASSERT_EQ(book->SaveAs(file.string()), 1);
    put(s, 1, 1, Variant(u"second"));
    ASSERT_EQ(book->Save(), 1);
    EXPECT_THAT(read(file), Contains("cell 0 0 0 text \"second\""));

    // Another workbook knows nothing of this one's file name.
    auto other = TXLSWorkbook::create();
    EXPECT_EQ(other->Save(), -4);

    // A failed SaveAs with another format code leaves that code current: Save then refuses.
    EXPECT_EQ(book->SaveAs(file.string(), 4), -1);
    EXPECT_EQ(book->Save(), -4);
    EXPECT_THAT(read(file), Contains("cell 0 0 0 text \"second\"")) << "the file is untouched";
}

TEST(SaveTest, FailedWriteLeavesTheExistingFile)
{
    TempDir dir;
    const fs::path file = dir.path() / "a.xls";
    std::ofstream(file) << "previous";
    auto book = TXLSWorkbook::create();
    put(addSheet(*book), 1, 1, Variant(1));

    class FailingSink final : public TXLSByteSink {
    public:
        std::size_t write(const void*, std::size_t) override { return 0; }
    } failing;
    EXPECT_EQ(SaveWorkbookAs(*book, failing), -1);
    EXPECT_EQ(readFile(file), "previous");
}

} // namespace
