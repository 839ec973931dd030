// Random workbooks, each from a fixed seed, saved and read back by xlrd (tests/support/xls_read.py):
// texts of 0 to 70,000 UTF-16 units with characters outside the BMP, numbers of every RK form and of none,
// booleans, merged areas, fonts, fills, borders and number formats, sparse cells up to row 65,536 and
// column 256, several sheets. Values and cell types, merges, widths, heights, sheet names and the format of
// the formatted cells must come back as written. A failure names the seed (the test's parameter).

#include "test_writer_support.h"

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <tuple>

using namespace plova::xls;
using namespace plova::xls::testing_support;
using plova::rt::Variant;
namespace fs = std::filesystem;

namespace {

using Rng = std::mt19937_64;

/// @p text as Python's json.dumps writes it (ASCII only, \uXXXX in lower-case hex).
std::string pyJson(std::u16string_view text)
{
    static const char* hex = "0123456789abcdef";
    std::string out = "\"";
    for (char16_t c : text) {
        switch (c) {
        case u'"': out += "\\\""; break;
        case u'\\': out += "\\\\"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        case u'\b': out += "\\b"; break;
        case u'\f': out += "\\f"; break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                out += char(c);
            } else {
                out += "\\u";
                for (int shift = 12; shift >= 0; shift -= 4)
                    out += hex[(c >> shift) & 0xF];
            }
        }
    }
    return out + "\"";
}

/// What the file must hold for a text written to a cell: cut to 65,535 units, never inside a pair.
std::u16string storedText(std::u16string text)
{
    if (!text.empty() && text[0] == u'\'')
        text.erase(0, 1); // a leading apostrophe only marks the cell as text
    if (text.size() > 65535) {
        std::size_t n = 65535;
        if (text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
            --n;
        text.resize(n);
    }
    return text;
}

// ---- random values ---------------------------------------------------------------------------------

char16_t pick(Rng& rng, std::u16string_view from)
{
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
}

void appendCharacter(Rng& rng, std::u16string& s)
{
    switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
    case 0: { // outside the BMP: a surrogate pair
        const char32_t cp = std::uniform_int_distribution<char32_t>(0x10000, 0x10FFFF)(rng);
        s += char16_t(0xD800 + ((cp - 0x10000) >> 10));
        s += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        break;
    }
    case 1: s += pick(rng, u"\u00C9\u00E8\u00DF\u0107\u0160\u20AC\u4E2D\u6587\uAC00\u05D0\u0627\uFB01\u2028"); break;
    case 2: s += pick(rng, u" \"\\\t\n,;'<>&%\u00A0"); break;
    default: s += char16_t(std::uniform_int_distribution<int>(0x21, 0x7E)(rng)); break;
    }
}

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

/// Replaces every half of a surrogate pair that has lost its partner: the texts stay valid UTF-16.
void mendPairs(std::u16string& s)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (isHigh(s[i]) && i + 1 < s.size() && isLow(s[i + 1]))
            ++i;
        else if (isHigh(s[i]) || isLow(s[i]))
            s[i] = u'x';
    }
}

std::u16string randomText(Rng& rng, std::size_t length)
{
    std::u16string s;
    while (s.size() < length)
        appendCharacter(rng, s);
    s.resize(length);
    mendPairs(s);
    if (!s.empty() && (s[0] == u'=' || s[0] == u'\''))
        s[0] = u'T'; // "=" starts a formula and "'" is dropped; both have cases of their own below
    return s;
}

double bitsToDouble(uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

/// A finite double of one of the RK forms or of none.
double randomNumber(Rng& rng)
{
    static const double specials[] = {0.0, -0.0, 1.0, -1.0, 536870911.0, -536870912.0, 536870912.0,
                                      -536870913.0, 0.01, -0.01, 1234.56, 5368709.11, 1.0E+300,
                                      -1.7976931348623157E+308, 5E-324, 2.2250738585072014E-308,
                                      1.0E-300, 0.123456789, 1E15, 123456789012345678.0};
    auto bits = [&] { return std::uniform_int_distribution<uint64_t>()(rng); };
    auto finite = [](double d) { return std::isfinite(d) ? d : 1.5; };
    switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
    case 0: // an integer of 30 bits
        return double(std::uniform_int_distribution<int32_t>(-(1 << 29), (1 << 29) - 1)(rng));
    case 1: // a hundredth of one
        return std::uniform_int_distribution<int32_t>(-(1 << 29), (1 << 29) - 1)(rng) / 100.0;
    case 2: // the low 34 bits zero
        return finite(bitsToDouble(bits() & ~((uint64_t(1) << 34) - 1)));
    case 3: // a hundredth of one with the low 34 bits zero
        return finite(bitsToDouble(bits() & ~((uint64_t(1) << 34) - 1))) / 100.0;
    case 4: // anything finite
        return finite(bitsToDouble(bits()));
    default:
        return specials[std::uniform_int_distribution<std::size_t>(0, std::size(specials) - 1)(rng)];
    }
}

// ---- the expected contents -------------------------------------------------------------------------

struct Format {
    std::u16string fontName;
    int sizeTwips = 200;
    bool bold = false;
    bool italic = false;
    std::u16string numberFormat; // empty: General
    bool fill = false;
    bool borders = false;
    std::array<int, 4> edges{}; // left, right, top, bottom: 1 thin, 0 none
};

struct Cell {
    enum Kind { Text, Number, Bool } kind = Text;
    std::u16string text;
    double number = 0;
    bool boolean = false;
    std::optional<Format> format;
};

using Key = std::tuple<int, int, int>; // sheet, 0-based row, 0-based column

struct Expected {
    std::map<Key, Cell> cells;
    std::set<std::string> merges;
    std::set<Key> mergedCells;
    std::vector<std::string> lines; // further lines the reader must print (names, widths, heights)
};

bool isDateFormat(const std::u16string& f)
{
    return f.find(u"yy") != std::u16string::npos;
}

const char* typeOf(const Cell& c)
{
    if (c.kind == Cell::Text)
        return "text";
    if (c.kind == Cell::Bool)
        return "bool";
    return c.format && isDateFormat(c.format->numberFormat) ? "date" : "number";
}

// ---- building one workbook ---------------------------------------------------------------------------

class Builder {
public:
    Builder(uint64_t seed, TXLSWorkbook& book) : m_rng(seed), m_book(book) {}

    Expected build()
    {
        const int sheets = std::uniform_int_distribution<int>(2, 4)(m_rng);
        for (int s = 0; s < sheets; ++s)
            buildSheet(s, addSheet(m_book));
        return std::move(m_expected);
    }

private:
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_rng); }

    std::u16string textFor(int sheet, int cellNo)
    {
        std::size_t length = std::size_t(uniform(0, 40));
        if (chance(0.05))
            length = std::size_t(uniform(41, 9000)); // spans CONTINUE records
        // One long text per sheet: exactly at, just past and far past the count field's limit.
        if (cellNo == 7) {
            static const std::size_t longOnes[] = {65535, 65536, 70000, 68000};
            length = longOnes[std::size_t(sheet) % std::size(longOnes)];
        } else if (m_pool.size() > 3 && chance(0.2)) {
            return m_pool[std::size_t(uniform(0, int(m_pool.size()) - 1))]; // shared with another cell
        }
        std::u16string t = randomText(m_rng, length);
        if (cellNo == 7 && sheet % 2 == 1) { // a pair across the cut: only its first unit would fit
            t[65533] = u'y';
            t[65534] = 0xD83D;
            t[65535] = 0xDE00;
            mendPairs(t);
        }
        if (length < 100)
            m_pool.push_back(t);
        return t;
    }

    Format randomFormat()
    {
        static const std::u16string names[] = {u"Arial", u"Tahoma", u"Courier New", u"Times New Roman"};
        static const std::u16string numberFormats[] = {u"", u"0.00", u"#,##0", u"0.000%", u"dd/mm/yyyy",
                                                       u"@", u"\"Rp\" #,##0.00;[Red]-#,##0.00"};
        Format f;
        f.fontName = names[std::size_t(uniform(0, 3))];
        f.sizeTwips = 20 * uniform(6, 24);
        f.bold = chance(0.5);
        f.italic = chance(0.5);
        f.numberFormat = numberFormats[std::size_t(uniform(0, int(std::size(numberFormats)) - 1))];
        f.fill = chance(0.5);
        f.borders = chance(0.5);
        return f;
    }

    void apply(TXLSWorksheet& sheet, int row, int col, const Format& f)
    {
        auto r = sheet.Range(row, col, row, col);
        auto font = r->Font();
        font->setName(f.fontName);
        font->setSize(f.sizeTwips / 20.0);
        font->setBold(f.bold);
        font->setItalic(f.italic);
        if (!f.numberFormat.empty())
            r->setNumberFormat(f.numberFormat);
        if (f.fill) {
            r->Interior()->setPattern(xlcode::xlPatternSolid);
            r->Interior()->setColorIndex(uniform(3, 40));
        }
        if (f.borders) {
            r->Borders()->setLineStyle(xlcode::xlContinuous);
            r->Borders()->setWeight(xlcode::xlThin);
        }
    }

    // Borders on a cell take over the edges it shares with bordered neighbours: theirs become no line.
    void ownEdges(int s, int r, int c)
    {
        m_expected.cells[{s, r, c}].format->edges = {1, 1, 1, 1};
        const struct {
            int dr, dc, facing;
        } neighbours[] = {{0, -1, 1}, {0, 1, 0}, {-1, 0, 3}, {1, 0, 2}};
        for (const auto& n : neighbours) {
            auto it = m_expected.cells.find({s, r + n.dr, c + n.dc});
            if (it != m_expected.cells.end() && it->second.format && it->second.format->borders)
                it->second.format->edges[std::size_t(n.facing)] = 0;
        }
    }

    // A 1-based position: mostly near the top left, some far out with long gaps, and the last ones.
    std::pair<int, int> randomPosition()
    {
        switch (uniform(0, 9)) {
        case 0: return {uniform(1, 65536), uniform(1, 256)};
        case 1: return {uniform(60000, 65536), uniform(200, 256)};
        case 2: return {uniform(1, 40) * 97, uniform(1, 8)}; // rows far apart (more than 32 between)
        default: return {uniform(1, 120), uniform(1, 12)};
        }
    }

    bool free(int s, int row, int col) const
    {
        const Key k{s, row - 1, col - 1};
        return !m_expected.cells.count(k) && !m_expected.mergedCells.count(k);
    }

    void buildSheet(int s, TXLSWorksheet& sheet)
    {
        // A name of its own: letters beyond Latin and a pair outside the BMP, at most 31 units.
        std::u16string name = u"Data \u00C9\u4E2D";
        name += char16_t(u'A' + s);
        if (s % 2 == 1)
            name += u"\U0001F4C8";
        name += std::u16string(std::size_t(uniform(0, 31 - int(name.size()))), u'x');
        sheet.setName(name);
        EXPECT_EQ(sheet.Name(), name);
        // Cells reach the last row and the last column, so both limits show in the sheet's size.
        m_expected.lines.push_back("sheet " + std::to_string(s) + " " + pyJson(name) +
                                   " rows=65536 cols=256 visibility=0");

        // Merged areas first, each over free cells, the anchor holding a value; one reaches the last cell.
        std::vector<std::array<int, 4>> areas{{65534, 65536, 250, 256}};
        for (int i = uniform(0, 3); i > 0; --i) {
            const int r = uniform(130, 60000), c = uniform(13, 240);
            areas.push_back({r, r + uniform(0, 3), c, c + uniform(1, 5)});
        }
        for (const auto& a : areas) {
            bool clear = true;
            for (int r = a[0]; r <= a[1]; ++r)
                for (int c = a[2]; c <= a[3]; ++c)
                    clear = clear && free(s, r, c);
            if (!clear)
                continue;
            sheet.Range(a[0], a[2], a[1], a[3])->Merge();
            for (int r = a[0]; r <= a[1]; ++r)
                for (int c = a[2]; c <= a[3]; ++c)
                    m_expected.mergedCells.insert({s, r - 1, c - 1});
            m_expected.merges.insert("merge " + std::to_string(s) + " " + std::to_string(a[0] - 1) + " " +
                                     std::to_string(a[1] - 1) + " " + std::to_string(a[2] - 1) + " " +
                                     std::to_string(a[3] - 1));
            Cell anchor;
            anchor.text = randomText(m_rng, std::size_t(uniform(1, 20)));
            put(sheet, a[0], a[2], Variant(anchor.text));
            m_expected.mergedCells.erase({s, a[0] - 1, a[2] - 1});
            m_expected.cells[{s, a[0] - 1, a[2] - 1}] = anchor;
        }

        const int count = uniform(150, 400);
        std::vector<std::pair<int, int>> written;
        for (int i = 0; i < count; ++i) {
            auto [row, col] = randomPosition();
            if (i == 0)
                std::tie(row, col) = std::pair{1, 1};
            if (i == 1)
                std::tie(row, col) = std::pair{65536, 1};
            if (i == 2)
                std::tie(row, col) = std::pair{1, 256};
            if (!free(s, row, col))
                continue;
            Cell cell;
            const int kind = i == 7 ? 0 : uniform(0, 9);
            if (kind <= 3) {
                cell.kind = Cell::Text;
                cell.text = textFor(s, i);
                if (cell.text.empty())
                    continue; // an empty text leaves the cell blank: nothing to read back
                put(sheet, row, col, Variant(cell.text));
                cell.text = storedText(cell.text);
            } else if (kind <= 8) {
                cell.kind = Cell::Number;
                cell.number = randomNumber(m_rng);
                put(sheet, row, col, Variant(cell.number));
            } else {
                cell.kind = Cell::Bool;
                cell.boolean = chance(0.5);
                put(sheet, row, col, Variant(cell.boolean));
            }
            if (chance(0.15)) {
                cell.format = randomFormat();
                apply(sheet, row, col, *cell.format);
            }
            m_expected.cells[{s, row - 1, col - 1}] = cell;
            if (cell.format && cell.format->borders)
                ownEdges(s, row - 1, col - 1);
            written.emplace_back(row, col);
        }
        // Cells beyond the file's last row or column are left out of it.
        put(sheet, 65537, 3, Variant(u"below the last row"));
        put(sheet, 5, 257, Variant(2.5));
        put(sheet, 70000, 300, Variant(true));
        // A leading apostrophe marks a text and is not part of it.
        if (free(s, 2, 2)) {
            put(sheet, 2, 2, Variant(u"'=not a formula"));
            Cell c;
            c.text = u"=not a formula";
            m_expected.cells[{s, 1, 1}] = c;
        }

        // Widths of a few columns (the last one too) and heights of a few rows with cells.
        for (int col : {1, uniform(2, 255), 256}) {
            sheet.Range(1, col, 1, col)->setColumnWidth(Variant(uniform(1, 2000) / 8.0));
            m_expected.lines.push_back("colwidth " + std::to_string(s) + " " + std::to_string(col - 1) + " " +
                                       std::to_string(sheet.ColumnInfo().entry(col - 1)->width) + " hidden=0");
        }
        for (int i = 0; i < 3 && !written.empty(); ++i) {
            const int row = written[std::size_t(uniform(0, int(written.size()) - 1))].first;
            const int quarters = uniform(1, 1636); // heights are kept in quarter points, up to 409 points
            const int twips = 5 * quarters;
            sheet.Range(row, 1, row, 1)->setRowHeight(quarters / 4.0);
            m_heights[{s, row - 1}] = twips;
        }
        for (auto& [key, twips] : m_heights)
            if (key.first == s)
                m_expected.lines.push_back("rowheight " + std::to_string(s) + " " + std::to_string(key.second) +
                                           " " + std::to_string(twips) + " custom=1 hidden=0");
    }

    Rng m_rng;
    TXLSWorkbook& m_book;
    Expected m_expected;
    std::vector<std::u16string> m_pool;
    std::map<std::pair<int, int>, int> m_heights;
};

// ---- reading back ------------------------------------------------------------------------------------

struct ReadCell {
    std::string type;
    std::string value;
    std::string format; // the reader's fmt line after "xf=N "
};

std::string formatLine(const Format& f)
{
    std::u16string nf = f.numberFormat.empty() ? u"General" : f.numberFormat;
    return "format=" + pyJson(nf) + " font=" + pyJson(f.fontName) + " height=" + std::to_string(f.sizeTwips) +
           " weight=" + (f.bold ? "700" : "400") + " italic=" + (f.italic ? "1" : "0");
}

class StressTest : public testing::TestWithParam<int> {};

TEST_P(StressTest, SavedWorkbookReadsBackAsWritten)
{
    const uint64_t seed = uint64_t(GetParam()) * 0x9E3779B97F4A7C15ull;
    SCOPED_TRACE("seed " + std::to_string(seed));
    auto book = TXLSWorkbook::create();
    const Expected expected = Builder(seed, *book).build();

    TempDir dir;
    const fs::path file = dir.path() / "stress.xls";
    ASSERT_EQ(book->SaveAs(file.string()), 1);
    // The compound file holds exactly one stream, "Workbook", a whole number of 512-byte sectors long.
    const auto streams = runScript("xls_ole_streams.py", file);
    ASSERT_EQ(streams.size(), 1u) << (streams.empty() ? "" : streams[0].substr(0, 200));
    std::istringstream entry(streams[0]);
    std::string kind, name;
    std::size_t size = 0;
    entry >> kind >> name >> size;
    EXPECT_EQ(kind + " " + name, "stream Workbook");
    EXPECT_EQ(size % 512, 0u) << size;

    const auto lines = runScript("xls_read.py", file);
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines[0].rfind("book ", 0), 0u) << lines[0].substr(0, 500);

    std::map<Key, ReadCell> read;
    std::set<std::string> merges;
    std::set<std::string> all(lines.begin(), lines.end());
    for (const auto& line : lines) {
        EXPECT_NE(line.rfind("log ", 0), 0u) << line.substr(0, 300);
        std::istringstream in(line);
        std::string tag;
        int s = 0, r = 0, c = 0;
        in >> tag;
        if (tag == "cell" || tag == "fmt") {
            in >> s >> r >> c;
            std::string rest;
            std::getline(in >> std::ws, rest);
            ReadCell& rc = read[{s, r, c}];
            if (tag == "cell") {
                const auto space = rest.find(' ');
                rc.type = rest.substr(0, space);
                rc.value = rest.substr(space + 1);
            } else {
                rc.format = rest.substr(rest.find(' ') + 1);
            }
        } else if (tag == "merge") {
            merges.insert(line);
        }
    }

    EXPECT_EQ(merges, expected.merges);
    for (const auto& l : expected.lines) {
        EXPECT_TRUE(all.count(l)) << "missing: " << l;
    }

    int afterFirstFailure = 0; // keeps the report of a broken save short
    for (const auto& [key, cell] : expected.cells) {
        const auto [s, r, c] = key;
        const std::string where = std::to_string(s) + " " + std::to_string(r) + " " + std::to_string(c);
        auto it = read.find(key);
        if (it == read.end()) {
            ADD_FAILURE() << "cell " << where << " was not read back";
            if (++afterFirstFailure > 30)
                break;
            continue;
        }
        const ReadCell& got = it->second;
        EXPECT_EQ(got.type, typeOf(cell)) << "cell " << where;
        switch (cell.kind) {
        case Cell::Text: {
            const std::string want = pyJson(cell.text);
            if (got.value != want) {
                ADD_FAILURE() << "text of cell " << where << " (" << cell.text.size() << " units): read "
                              << got.value.substr(0, 200) << " ... expected " << want.substr(0, 200);
            }
            break;
        }
        case Cell::Number: {
            const double d = std::strtod(got.value.c_str(), nullptr);
            EXPECT_EQ(d, cell.number) << "cell " << where << " read " << got.value;
            break;
        }
        case Cell::Bool:
            EXPECT_EQ(got.value, cell.boolean ? "1" : "0") << "cell " << where;
            break;
        }
        if (cell.format) {
            EXPECT_NE(got.format.find(formatLine(*cell.format)), std::string::npos)
                << "cell " << where << ": " << got.format << "\nexpected " << formatLine(*cell.format);
            EXPECT_EQ(got.format.find("pattern=1 ") != std::string::npos, cell.format->fill)
                << "cell " << where << ": " << got.format;
            const auto& e = cell.format->edges;
            const std::string border = "border=" + std::to_string(e[0]) + "," + std::to_string(e[1]) + "," +
                                       std::to_string(e[2]) + "," + std::to_string(e[3]);
            EXPECT_NE(got.format.find(border), std::string::npos) << "cell " << where << ": " << got.format
                                                                  << "\nexpected " << border;
        } else {
            EXPECT_NE(got.format.find("format=\"General\" font=\"Arial\" height=200 weight=400 italic=0"),
                      std::string::npos)
                << "cell " << where << ": " << got.format;
        }
        if (testing::Test::HasFailure() && ++afterFirstFailure > 30)
            break;
    }
    // Nothing more than what was written: blanks only inside merged areas.
    for (const auto& [key, got] : read) {
        if (expected.cells.count(key))
            continue;
        const auto [s, r, c] = key;
        EXPECT_TRUE(got.type == "blank" && expected.mergedCells.count(key))
            << "unexpected " << got.type << " cell " << s << " " << r << " " << c << " " << got.value.substr(0, 80);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, StressTest, testing::Range(1, 11));

} // namespace
