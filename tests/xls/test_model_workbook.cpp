// Workbook, worksheets and ranges: names, addresses, values, merging, sizes and outline levels.
#include <gtest/gtest.h>

#include <string>

#include "runtime/DateTime.h"
#include "runtime/Exceptions.h"
#include "xls/XLSA1.h"
#include "xls/XLSWorkbook.h"

using namespace plova::xls;
using plova::rt::Variant;
using plova::rt::VarType;

namespace {

struct Book {
    // book is declared before sheet, so it is built first and the sheet's initialiser can use it.
    std::shared_ptr<TXLSWorkbook> book = TXLSWorkbook::create();
    TXLSWorksheet* sheet = static_cast<TXLSWorksheet*>(book->Sheets().Add());
};

// The arguments are first row, last row, first column, last column, all zero-based, unlike Range's
// 1-based (row, column, row, column) order.
TXLSRect rect(int fr, int lr, int fc, int lc) { return TXLSRect{fr, lr, fc, lc}; }

// ---------------------------------------------------------------------------------------------
// Sheets

TEST(Worksheets, ANewWorkbookHasNoSheetAndAddsNumberThem) {
    // Names are numbered from 1 and Item is 1-based, so of three sheets Item(0) and Item(4) give
    // nullptr.
    auto book = TXLSWorkbook::create();
    EXPECT_EQ(book->Sheets().Count(), 0);
    EXPECT_EQ(book->ActiveSheet(), nullptr);
    IXLSWorksheet* s1 = book->Sheets().Add();
    IXLSWorksheet* s2 = book->Sheets().Add();
    IXLSWorksheet* s3 = book->Sheets().Add();
    EXPECT_EQ(s1->Name(), u"Sheet1");
    EXPECT_EQ(s2->Name(), u"Sheet2");
    EXPECT_EQ(s3->Name(), u"Sheet3");
    EXPECT_EQ(s3->Index(), 3);
    EXPECT_EQ(book->ActiveSheet(), s1);  // only the first sheet activates itself
    EXPECT_EQ(book->Sheets().Item(2), s2);
    EXPECT_EQ(book->Sheets().Item(0), nullptr);
    EXPECT_EQ(book->Sheets().Item(4), nullptr);
    EXPECT_EQ(static_cast<TXLSWorksheet*>(s1)->Identifier(), 1);
    EXPECT_EQ(static_cast<TXLSWorksheet*>(s3)->Identifier(), 3);
    // Activate also moves the selection: the new active sheet is selected and the old one is not.
    s2->Activate();
    EXPECT_EQ(book->ActiveSheet(), s2);
    EXPECT_TRUE(static_cast<TXLSWorksheet*>(s2)->Selected());
    EXPECT_FALSE(static_cast<TXLSWorksheet*>(s1)->Selected());
}

TEST(Worksheets, AddSkipsANameAlreadyTaken) {
    auto book = TXLSWorkbook::create();
    book->Sheets().Add();
    // The second sheet takes Sheet3, so the third Add skips that name and takes Sheet4.
    book->Sheets().Add()->setName(u"Sheet3");
    EXPECT_EQ(book->Sheets().Add()->Name(), u"Sheet4");
}

// Ranges and facades keep the workbook alive after its owner lets go, and the last of them frees it: the
// address sanitizer sees a use after an early free, the leak checker a workbook nobody frees.
TEST(Worksheets, RangesAndFacadesKeepTheWorkbookAliveUntilTheLastGoes) {
    auto book = TXLSWorkbook::create();
    IXLSWorksheet* sheet = book->Sheets().Add();
    IXLSRangePtr range = sheet->Range(2, 2, 2, 3);
    auto font = range->Font();
    IXLSRangePtr copy = range->Item(2, 1);
    // From here on only the range, its copy and the font facade hold the workbook, and every call
    // below relies on them keeping it.
    book.reset();
    range->setValue(Variant(7));
    font->setBold(true);
    range.reset();
    copy->setValue(Variant(u"x"));
    EXPECT_TRUE(font->Bold());
    EXPECT_EQ(copy->Value().toText(), u"x");
    copy.reset();
    EXPECT_TRUE(font->Bold()) << "the font facade alone still holds it";
    // Dropping the last holder must free the workbook here, or the leak checker reports it.
    font.reset();
}

// Facades handed out by a range live inside it: held facades keep the range (and the workbook) alive
// after every pointer to the range itself is gone, each edge keeps its own facade, and an edge code
// without a place of its own (a diagonal) gets one too. The sanitizers see an early free or a range
// that is never freed.
TEST(Worksheets, FacadesOutliveTheirRange) {
    auto book = TXLSWorkbook::create();
    IXLSWorksheet* sheet = book->Sheets().Add();
    // The range made on this line has no handle once the statement ends, so only the border facade
    // keeps it.
    IXLSBorderPtr left = sheet->Range(2, 2, 2, 2)->Borders()->Item(xlcode::xlEdgeLeft);
    IXLSBordersPtr borders = sheet->Range(4, 2, 4, 2)->Borders();
    IXLSBorderPtr bottom = borders->Item(xlcode::xlEdgeBottom);
    // xlDiagonalDown is the edge code without a place of its own. Asking for it twice must give
    // facades that see the same state.
    IXLSBorderPtr diagonal = borders->Item(xlcode::xlDiagonalDown);
    IXLSBorderPtr diagonalAgain = borders->Item(xlcode::xlDiagonalDown);
    IXLSFontPtr font = sheet->Range(4, 2, 4, 2)->Font();
    borders.reset();
    // No pointer to either range or to the workbook is left, so everything below runs through
    // facades alone.
    book.reset();

    left->setLineStyle(xlcode::xlContinuous);
    bottom->setLineStyle(xlcode::xlDouble);
    diagonal->setLineStyle(xlcode::xlContinuous);
    font->setItalic(true);
    EXPECT_EQ(diagonalAgain->LineStyle(), xlcode::xlContinuous);
    EXPECT_EQ(left->LineStyle(), xlcode::xlContinuous);
    EXPECT_EQ(bottom->LineStyle(), xlcode::xlDouble);
    EXPECT_EQ(font->Italic(), true);
    diagonal.reset();
    bottom.reset();
    EXPECT_EQ(diagonalAgain->LineStyle(), xlcode::xlContinuous) << "the range stays while one facade is held";
    // A new range over the same cell reads the style written through the old facade, so the
    // facades wrote to the sheet.
    EXPECT_EQ(sheet->Range(4, 2, 4, 2)->Borders()->Item(xlcode::xlEdgeBottom)->LineStyle(), xlcode::xlDouble);
    // The right edge of B2 was never set, so writing the left edge through its facade reached only
    // that edge.
    EXPECT_EQ(sheet->Range(2, 2, 2, 2)->Borders()->Item(xlcode::xlEdgeRight)->LineStyle(), xlcode::xlLineStyleNone);
    diagonalAgain.reset();
    font.reset();
    EXPECT_EQ(left->LineStyle(), xlcode::xlContinuous) << "the last facade holds the workbook";
}

// A sheet keeps the object of a range whose last handle went and gives it out again as its next range:
// the object and its facades must then work on the new rectangle only.
TEST(Worksheets, ARangeObjectGivenOutAgainWorksOnItsNewCell) {
    auto book = TXLSWorkbook::create();
    IXLSWorksheet* sheet = book->Sheets().Add();
    IXLSRange* first = nullptr;
    {
        IXLSRangePtr a = sheet->Range(1, 1, 1, 1);
        first = a.get();
        a->Font()->setBold(true);
        a->Borders()->Item(xlcode::xlEdgeBottom)->setLineStyle(xlcode::xlContinuous);
        a->setValue(Variant(u"a"));
    }
    IXLSRangePtr b = sheet->Range(3, 2, 3, 2);
    ASSERT_EQ(b.get(), first) << "the sheet gives the kept object out again";
    b->setValue(Variant(2));
    // The reused object must not carry over the bold font or bottom border that its facades set on
    // A1.
    EXPECT_FALSE(b->Font()->Bold());
    EXPECT_EQ(b->Borders()->Item(xlcode::xlEdgeBottom)->LineStyle(), xlcode::xlLineStyleNone);
    EXPECT_EQ(b->Row(), 3);
    EXPECT_EQ(b->Column(), 2);
    // A1 still has everything that was set through the object before it was reused.
    IXLSRangePtr a = sheet->Range(1, 1, 1, 1);
    EXPECT_TRUE(a->Font()->Bold());
    EXPECT_EQ(a->Borders()->Item(xlcode::xlEdgeBottom)->LineStyle(), xlcode::xlContinuous);
    EXPECT_EQ(a->Value().toText(), u"a");
    // Numbers read back as doubles, so the 2 stored above compares equal to 2.0.
    EXPECT_EQ(sheet->Range(3, 2, 3, 2)->Value(), Variant(2.0));
}

// Without ranges left the workbook goes with its last shared pointer; ranges made and dropped before do
// not keep it.
TEST(Worksheets, AWorkbookWithoutRangesGoesWithItsOwner) {
    auto book = TXLSWorkbook::create();
    // Each range is dropped as soon as its statement ends.
    for (int i = 1; i <= 3; ++i) book->Sheets().Add()->Range(i, 1, i, 1)->setValue(Variant(i));
    // The weak pointer watches the workbook without keeping it alive.
    std::weak_ptr<TXLSWorkbook> watch = book;
    book.reset();
    EXPECT_TRUE(watch.expired());
}

struct NameCase {
    std::u16string name;
    bool accepted;
};

class SheetNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(SheetNames, NameRules) {
    auto book = TXLSWorkbook::create();
    IXLSWorksheet* first = book->Sheets().Add();
    // The second sheet holds Sheet2, which gives the duplicate case a name to clash with.
    book->Sheets().Add();  // Sheet2
    first->setName(GetParam().name);
    // A refused name leaves the old name Sheet1 in place.
    EXPECT_EQ(first->Name(), GetParam().accepted ? GetParam().name : u"Sheet1");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SheetNames,
    ::testing::Values(NameCase{u"Sheet2", false}, NameCase{u"sheet2", true}, NameCase{u"Penjualan", true},
                      NameCase{std::u16string(31, u'x'), true}, NameCase{std::u16string(32, u'x'), false},
                      NameCase{u"a[b", false}, NameCase{u"a]b", false}, NameCase{u"a:b", false},
                      NameCase{u"a*b", false}, NameCase{u"a?b", false}, NameCase{u"a/b", false},
                      NameCase{u"a\\b", false}, NameCase{u"Sheet1", true}));

// ---------------------------------------------------------------------------------------------
// Addresses and numbers

struct A1Case {
    std::u16string text;
    int result;
    int32_t row, col;
};

class A1Addresses : public ::testing::TestWithParam<A1Case> {};

TEST_P(A1Addresses, ParseCodes) {
    // Both outputs start at -7 so that a parse which never writes them cannot pass as one that
    // wrote zeros. They are checked only on a1Ok.
    int32_t row = -7, col = -7;
    EXPECT_EQ(ParseA1(GetParam().text, row, col), GetParam().result);
    if (GetParam().result == a1Ok) {
        EXPECT_EQ(row, GetParam().row);
        EXPECT_EQ(col, GetParam().col);
    }
}

// Results are zero-based: A1 gives 0, 0 and XFD1048576 gives the last row and column. One
// character is too short, digits with no letter lack a column, and letters with no digits lack a
// row. Row 0 or a row past 1048576 is outside, and XFE0 reports the column, so the column is
// checked before the row.
INSTANTIATE_TEST_SUITE_P(
    Cases, A1Addresses,
    ::testing::Values(A1Case{u"A1", a1Ok, 0, 0}, A1Case{u"$C$5", a1Ok, 4, 2}, A1Case{u"c7", a1Ok, 6, 2},
                      A1Case{u"XFD1048576", a1Ok, 1048575, 16383}, A1Case{u"AA10", a1Ok, 9, 26},
                      A1Case{u"B", a1TooShort, 0, 0}, A1Case{u"12", a1NoLetter, 0, 0},
                      A1Case{u"$$", a1NoLetter, 0, 0}, A1Case{u"AB", a1NoRow, 0, 0},
                      A1Case{u"$AB$", a1NoRow, 0, 0}, A1Case{u"B2x", a1NotDigits, 0, 0},
                      A1Case{u"B-2", a1NotDigits, 0, 0}, A1Case{u"A0", a1RowOutside, 0, 0},
                      A1Case{u"A1048577", a1RowOutside, 0, 0}, A1Case{u"XFE1", a1ColOutside, 0, 0},
                      A1Case{u"XFE0", a1ColOutside, 0, 0}));

struct RangeCase {
    std::u16string cell1, cell2;
    TXLSRect expected;
};

class RangeFromAddresses : public ::testing::TestWithParam<RangeCase> {};

// The corners may come in either order; the range spans from the smaller to the larger row and
// column.
TEST_P(RangeFromAddresses, CornersAreNormalised) {
    Book b;
    EXPECT_EQ(b.sheet->Range(GetParam().cell1, GetParam().cell2)->Rect(), GetParam().expected);
}

// J1 and B1 in either order give columns 1..9 of row 0. A first corner that does not parse gives
// A1 alone, and an empty or unparsable second corner leaves the range on the first cell.
INSTANTIATE_TEST_SUITE_P(Cases, RangeFromAddresses,
                         ::testing::Values(RangeCase{u"J1", u"B1", rect(0, 0, 1, 9)},
                                           RangeCase{u"B1", u"J1", rect(0, 0, 1, 9)},
                                           RangeCase{u"$C$5", u"c7", rect(4, 6, 2, 2)},
                                           RangeCase{u"D9", u"B2", rect(1, 8, 1, 3)},
                                           RangeCase{u"B", u"C3", rect(0, 0, 0, 0)},
                                           RangeCase{u"C5", u"", rect(4, 4, 2, 2)},
                                           RangeCase{u"C5", u"C0", rect(4, 4, 2, 2)}));

TEST(Ranges, NumbersAreClampedToTheGridAndSwapped) {
    Book b;
    // Numeric corners are 1-based. 0 and numbers past the grid are clamped to the first or last
    // row and column, which are 1048575 and 16383 zero-based.
    EXPECT_EQ(b.sheet->Range(0, 0, 2000000, 20000)->Rect(), rect(0, 1048575, 0, 16383));
    // Rows 5 and 2 swap to 2..5 and columns 4 and 3 swap to 3..4, which is 1..4 and 2..3
    // zero-based.
    EXPECT_EQ(b.sheet->Range(5, 4, 2, 3)->Rect(), rect(1, 4, 2, 3));
    EXPECT_EQ(b.sheet->Cells()->Rect(), rect(0, 1048575, 0, 16383));
}

TEST(Ranges, ItemIsRelativeAndRaisesOutsideTheGrid) {
    Book b;
    auto r = b.sheet->Range(u"C5", u"D6");
    // Item(1, 1) is the top-left cell, C5, which is 4, 2 zero-based.
    EXPECT_EQ(r->Item(1, 1)->Rect(), rect(4, 4, 2, 2));
    // Item(3, 0) counts from C5: row 5 + 2 = 7 and column 3 - 1 = 2 give B7, which is 6, 1
    // zero-based.
    EXPECT_EQ(r->Item(3, 0)->Rect(), rect(6, 6, 1, 1));  // may lie outside the range
    try {
        // Row 1048577 lies one row past the grid, so Item raises where Range would clamp.
        b.sheet->Cells()->Item(1048577, 1);
        FAIL() << "no exception";
    } catch (const plova::rt::Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid row/column index");
    }
    EXPECT_THROW(b.sheet->Cells()->Item(1, 16385), plova::rt::Exception);
    // Moving 10 rows up from row 5 leaves the grid.
    EXPECT_THROW(r->Item(-10, 1), plova::rt::Exception);
}

TEST(Ranges, RowsAndColumnsViewsCountAndIndex) {
    Book b;
    auto r = b.sheet->Range(u"B2", u"D6");  // 5 rows x 3 columns
    EXPECT_EQ(r->Count(), 15);
    EXPECT_EQ(r->Rows()->Count(), 5);
    EXPECT_EQ(r->Columns()->Count(), 3);
    // Rows()->Item(2) is the range's second row, row 3 (zero-based 2), across the range's columns
    // only.
    auto row2 = r->Rows()->Item(2);
    EXPECT_EQ(row2->Rect(), rect(2, 2, 1, 3));
    EXPECT_EQ(row2->Count(), 3);
    EXPECT_EQ(row2->Item(3)->Rect(), rect(2, 2, 3, 3));
    auto col3 = r->Columns()->Item(3);
    EXPECT_EQ(col3->Rect(), rect(1, 5, 3, 3));
    EXPECT_EQ(col3->Count(), 5);
    // EntireRow and EntireColumn keep the range's rows or columns and span the whole grid the
    // other way.
    EXPECT_EQ(r->EntireRow()->Rect(), rect(1, 5, 0, 16383));
    EXPECT_EQ(r->EntireColumn()->Rect(), rect(0, 1048575, 1, 3));
    EXPECT_EQ(r->Row(), 2);
    EXPECT_EQ(r->Column(), 2);
}

TEST(Ranges, UsedRangeFollowsTheStoredCells) {
    Book b;
    // An empty sheet still reports A1.
    EXPECT_EQ(b.sheet->UsedRange()->Rect(), rect(0, 0, 0, 0));
    b.sheet->Range(u"C4")->setValue(Variant(1));
    b.sheet->Range(u"F9")->setValue(Variant(2));
    // C4 and F9 set the bounds, rows 3..8 and columns 2..5 zero-based.
    EXPECT_EQ(b.sheet->UsedRange()->Rect(), rect(3, 8, 2, 5));
}

// ---------------------------------------------------------------------------------------------
// Values

TEST(Values, ScalarsAreStoredByKind) {
    Book b;
    TXLSCellHeap& heap = b.sheet->CellHeap();
    b.sheet->Range(u"A1")->setValue(Variant(42));
    b.sheet->Range(u"A2")->setValue(Variant(2.5));
    b.sheet->Range(u"A3")->setValue(Variant(true));
    b.sheet->Range(u"A4")->setValue(Variant(std::u16string(u"teks")));
    b.sheet->Range(u"A5")->setValue(Variant::null());
    b.sheet->Range(u"A6")->setValue(Variant(plova::rt::Currency::fromDouble(12.34)));
    EXPECT_EQ(heap.find(0, 0)->kind, TXLSCellKind::Number);
    EXPECT_EQ(heap.find(0, 0)->number, 42.0);
    EXPECT_EQ(heap.find(1, 0)->number, 2.5);
    EXPECT_EQ(heap.find(2, 0)->kind, TXLSCellKind::Boolean);
    // A boolean has its own kind but stores its value as a number, true as 1.0.
    EXPECT_EQ(heap.find(2, 0)->number, 1.0);
    EXPECT_EQ(heap.find(3, 0)->kind, TXLSCellKind::Text);
    // A text cell holds an index into the workbook's string table rather than the text.
    EXPECT_EQ(b.book->Strings().GetString(heap.find(3, 0)->textIndex), u"teks");
    ASSERT_NE(heap.find(4, 0), nullptr);  // the position is stored, blank
    EXPECT_EQ(heap.find(4, 0)->kind, TXLSCellKind::Blank);
    // A currency value is stored as a plain number.
    EXPECT_EQ(heap.find(5, 0)->number, 12.34);

    EXPECT_EQ(b.sheet->Range(u"A1")->Value(), Variant(42.0));
    EXPECT_EQ(b.sheet->Range(u"A3")->Value(), Variant(true));
    EXPECT_EQ(b.sheet->Range(u"A4")->Value(), Variant(std::u16string(u"teks")));
    EXPECT_TRUE(b.sheet->Range(u"A5")->Value().isNull());
    // A cell that was never written reads null, the same as a blank one.
    EXPECT_TRUE(b.sheet->Range(u"Z99")->Value().isNull());
}

struct DateCase {
    double serial;
    double stored;
};

class DateValues : public ::testing::TestWithParam<DateCase> {};

// The stored number may differ from the serial, but reading back must give the serial again with
// type Date.
TEST_P(DateValues, SerialsBeforeMarch1900MoveByOneAndReadBack) {
    Book b;
    b.sheet->Range(u"B2")->setValue(Variant::fromDate(GetParam().serial));
    const TXLSCellRef* c = b.sheet->CellHeap().find(1, 1);
    EXPECT_EQ(c->kind, TXLSCellKind::Date);
    EXPECT_EQ(c->number, GetParam().stored);
    const Variant back = b.sheet->Range(u"B2")->Value();
    EXPECT_EQ(back.type(), VarType::Date);
    EXPECT_EQ(back.toDouble(), GetParam().serial);
}

// 2 is stored as 1 and 60 as 59, one less. A bare time below 1, 61 and later serials are stored as
// given.
INSTANTIATE_TEST_SUITE_P(Cases, DateValues,
                         ::testing::Values(DateCase{2, 1},        // 1900-01-01
                                           DateCase{61, 61},      // 1900-03-01
                                           DateCase{60, 59},      // 1900-02-28
                                           DateCase{0.5, 0.5},    // a bare time
                                           DateCase{42826.75, 42826.75}));

TEST(DateValues, ANumberUnderADateFormatReadsAsADate) {
    Book b;
    auto r = b.sheet->Range(u"A1");
    // The number is written first; only the date format set after it makes it read back as a Date.
    r->setValue(Variant(42826.0));
    r->setNumberFormat(u"dd/mm/yyyy");
    const Variant v = r->Value();
    EXPECT_EQ(v.type(), VarType::Date);
    EXPECT_EQ(v.toDouble(), 42826.0);
    // The serial used above is 1 April 2017, so reading back kept the day exactly.
    EXPECT_EQ(plova::rt::EncodeDate(2017, 4, 1), 42826.0);
}

struct TextCase {
    std::u16string in;
    TXLSCellKind kind;
    std::u16string stored;
    bool wrap;
};

class TextValues : public ::testing::TestWithParam<TextCase> {};

// Also checks wrap, which a text with a line break turns on for its cell.
TEST_P(TextValues, TextRules) {
    Book b;
    b.sheet->Range(u"C3")->setValue(Variant(GetParam().in));
    const TXLSCellRef* c = b.sheet->CellHeap().find(2, 2);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, GetParam().kind);
    if (c->kind == TXLSCellKind::Text) {
        EXPECT_EQ(b.book->Strings().GetString(c->textIndex), GetParam().stored);
    }
    EXPECT_EQ(b.sheet->Range(u"C3")->WrapText(), GetParam().wrap);
}

// A leading quote is dropped once, so ''x keeps one quote. Equals text stays text when no formula
// compiler is set, a line break turns on wrap, and the empty text stores a blank cell with no
// string.
INSTANTIATE_TEST_SUITE_P(Cases, TextValues,
                         ::testing::Values(TextCase{u"'007", TXLSCellKind::Text, u"007", false},
                                           TextCase{u"''x", TXLSCellKind::Text, u"'x", false},
                                           TextCase{u"=SUM(A1:A2)", TXLSCellKind::Text, u"=SUM(A1:A2)", false},
                                           TextCase{u"'=1+1", TXLSCellKind::Text, u"=1+1", false},
                                           TextCase{u"baris\nkedua", TXLSCellKind::Text, u"baris\nkedua", true},
                                           TextCase{u"", TXLSCellKind::Blank, u"", false}));

TEST(Values, AssigningReplacesTheOldTextAndReleasesIt) {
    Book b;
    auto r = b.sheet->Range(u"A1");
    r->setValue(Variant(std::u16string(u"lama")));
    // The index is taken before the text is replaced so that its count can be read afterwards.
    const int32_t idx = b.sheet->CellHeap().find(0, 0)->textIndex;
    r->setValue(Variant(5));
    EXPECT_EQ(b.book->Strings().RefCount(idx), 0);
    // Once its count reaches zero the string no longer counts as unique, so the table holds none.
    EXPECT_EQ(b.book->Strings().UniqueCount(), 0u);
}

TEST(Values, AScalarFillsTheRangeAndTheCounterRisesOncePerAssignment) {
    Book b;
    const int32_t before = b.book->Modified();
    b.sheet->Range(u"B2", u"D3")->setValue(Variant(std::u16string(u"x")));
    // Six cells are written, yet the counter rises only once.
    EXPECT_EQ(b.book->Modified(), before + 1);
    EXPECT_EQ(b.sheet->CellHeap().cellCount(), 6);
    // All six cells share the single entry, index 1, and it is counted once per cell.
    EXPECT_EQ(b.book->Strings().RefCount(1), 6);
    const Variant all = b.sheet->Range(u"B2", u"D3")->Value();
    // Reading a block gives a 2-D array of 2 rows by 3 columns with zero-based bounds 0..1 and
    // 0..2, so at(1, 2) is D3.
    ASSERT_EQ(all.dimCount(), 2);
    EXPECT_EQ(all.lowBound(1), 0);
    EXPECT_EQ(all.highBound(1), 1);
    EXPECT_EQ(all.highBound(2), 2);
    EXPECT_EQ(all.at(1, 2), Variant(std::u16string(u"x")));
}

TEST(Values, AFormulaCompilerTurnsEqualsTextsIntoFormulas) {
    // An empty formula subclass is enough, since only its presence is checked.
    struct Const : TXLSFormula {};
    Book b;
    int32_t seenSheet = 0;
    std::u16string seenText;
    b.book->setFormulaCompiler([&](std::u16string_view t, int32_t id) -> std::unique_ptr<TXLSFormula> {
        seenText = std::u16string(t);
        seenSheet = id;
        return std::make_unique<Const>();
    });
    b.sheet->Range(u"A1")->setValue(Variant(std::u16string(u"=1+2")));
    // The compiler receives the text after the equals sign and the identifier of the cell's sheet.
    EXPECT_EQ(seenText, u"1+2");
    EXPECT_EQ(seenSheet, b.sheet->Identifier());
    const TXLSCellRef* c = b.sheet->CellHeap().find(0, 0);
    EXPECT_EQ(c->kind, TXLSCellKind::Formula);
    EXPECT_NE(b.sheet->CellHeap().formula(0, *c), nullptr);
    b.sheet->Range(u"A1")->setValue(Variant(3));
    // Assigning a number drops the formula held for the cell.
    EXPECT_EQ(b.sheet->CellHeap().formula(0, *c), nullptr);
}

Variant array1(std::initializer_list<int> items) {
    // Builds a 1-based array holding the items at 1 to n.
    Variant a = Variant::array1D(1, static_cast<int>(items.size()));
    int i = 1;
    for (int v : items) a.at(i++) = Variant(v);
    return a;
}

struct ArrayCase {
    const char* name;
    Variant array;
    std::u16string range;
    std::vector<std::vector<std::u16string>> expected;  // texts of the cells
};

class ArrayValues : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(ArrayValues, ArraysSpreadOverTheRange) {
    Book b;
    // Cuts texts such as "A1:C2" at fixed places, so only two-character addresses work here.
    auto r = b.sheet->Range(GetParam().range.substr(0, 2), GetParam().range.substr(3));
    r->setValue(GetParam().array);
    const auto& want = GetParam().expected;
    for (size_t i = 0; i < want.size(); ++i) {
        for (size_t j = 0; j < want[i].size(); ++j) {
            EXPECT_EQ(r->Item(int(i) + 1, int(j) + 1)->Value().toText(), want[i][j]) << i << "," << j;
        }
    }
}

Variant array2x1() {
    // Two rows, 0 and 1, in a single column whose bounds start at 5; the values still fill from
    // the range's first column.
    Variant a = Variant::array2D(0, 1, 5, 5);
    a.at(0, 5) = Variant(7);
    a.at(1, 5) = Variant(8);
    return a;
}

// A 1-D array fills each row from its left end, and columns past its end read #N/D. A one-element
// array fills every cell. A one-column 2-D array repeats across the columns, and rows past its end
// read #N/D.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArrayValues,
    ::testing::Values(ArrayCase{"one_dim_each_row", array1({1, 2}), u"A1:C2", {{u"1", u"2", u"#N/D"}, {u"1", u"2", u"#N/D"}}},
                      ArrayCase{"one_element_repeats", array1({9}), u"A1:B2", {{u"9", u"9"}, {u"9", u"9"}}},
                      ArrayCase{"two_dims_column_repeats", array2x1(), u"A1:B3",
                                {{u"7", u"7"}, {u"8", u"8"}, {u"#N/D", u"#N/D"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Merging

TEST(Merging, ACoveredCellIgnoresValuesAndMergeAcrossMakesRowAnchors) {
    Book b;
    // A value is put in B2 so that the merge below covers a cell that holds one.
    b.sheet->Range(u"B2")->setValue(Variant(std::u16string(u"hilang")));
    auto area = b.sheet->Range(u"B1", u"C2");
    area->Merge();
    // Merging B1:C2 blanks the covered B2 and releases its string.
    EXPECT_TRUE(b.sheet->Range(u"B2")->Value().isNull());  // made blank by the merge
    EXPECT_EQ(b.book->Strings().UniqueCount(), 0u);
    // A value written to a covered cell is dropped, and the cell stays blank.
    b.sheet->Range(u"B2")->setValue(Variant(5));
    EXPECT_EQ(b.sheet->CellHeap().find(1, 1)->kind, TXLSCellKind::Blank);
    EXPECT_TRUE(b.sheet->Range(u"C2")->MergeCells());
    EXPECT_EQ(b.sheet->Range(u"C2")->MergeArea()->Rect(), rect(0, 1, 1, 2));
    // MergeCells is false when the range is only partly merged; here D2 lies outside the area.
    EXPECT_FALSE(b.sheet->Range(u"B2", u"D2")->MergeCells());
    // The anchor is the top-left cell, B1 (zero-based 0, 1), and it holds the size of the area.
    const TXLSMergeInfo* anchor = b.sheet->CellHeap().mergeInfo(0, 1);
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(anchor->rows, 2);
    EXPECT_EQ(anchor->cols, 2);

    area->UnMerge();
    // Merging across gives each row an area of its own, so B2 becomes the anchor of B2:C2 and
    // takes values.
    area->Merge(Variant(true));
    b.sheet->Range(u"B2")->setValue(Variant(5));
    EXPECT_EQ(b.sheet->Range(u"B2")->Value(), Variant(5.0));
    EXPECT_EQ(b.sheet->Range(u"C2")->MergeArea()->Rect(), rect(1, 1, 1, 2));
    b.sheet->Range(u"C2")->setValue(Variant(6));
    // C2 is covered in that row's area, so its value is dropped.
    EXPECT_EQ(b.sheet->CellHeap().find(1, 2)->kind, TXLSCellKind::Blank);
}

TEST(Merging, MergingWidensOverTouchedAreas) {
    Book b;
    b.sheet->Range(u"B2", u"C3")->Merge();
    b.sheet->Range(u"C3", u"E3")->Merge();  // touches B2:C3, so B2:E3 becomes one area
    EXPECT_EQ(b.sheet->Range(u"E3")->MergeArea()->Rect(), rect(1, 2, 1, 4));
    // Unmerging any cell of an area removes the whole area, so B2 and C3 take values again.
    b.sheet->Range(u"D3")->UnMerge();
    EXPECT_FALSE(b.sheet->Range(u"B2")->MergeCells());
    b.sheet->Range(u"B2")->setValue(Variant(1));
    b.sheet->Range(u"C3")->setValue(Variant(2));
    EXPECT_EQ(b.sheet->Range(u"C3")->Value(), Variant(2.0));
}

// ---------------------------------------------------------------------------------------------
// Sizes and outline

struct WidthCase {
    double chars;
    uint16_t stored;
    double readBack;
};

class ColumnWidths : public ::testing::TestWithParam<WidthCase> {};

// Both columns of C1:D1 get the stored width, and reading back gives readBack.
TEST_P(ColumnWidths, CharactersToStoredUnitsAndBack) {
    Book b;
    auto r = b.sheet->Range(u"C1", u"D1");
    r->setColumnWidth(Variant(GetParam().chars));
    EXPECT_EQ(b.sheet->ColumnInfo().width(2), GetParam().stored);
    EXPECT_EQ(b.sheet->ColumnInfo().width(3), GetParam().stored);
    EXPECT_DOUBLE_EQ(r->ColumnWidth(), GetParam().readBack);
}

// 300 characters are capped at 255 and store the same value as 255 itself; 0 stores 0.
INSTANTIATE_TEST_SUITE_P(Cases, ColumnWidths,
                         ::testing::Values(WidthCase{8.43, 2340, 8.43}, WidthCase{300, 65462, 255},
                                           WidthCase{255, 65462, 255}, WidthCase{10, 2742, 10},
                                           WidthCase{0.5, 230, 0.5}, WidthCase{0, 0, 0},
                                           // 256 x 0.5 / 256 = 0.001953125: 0.5 stays exact; 1/512 of
                                           // a character past a half: 128.5 goes to the even 128
                                           WidthCase{1.501953125, 256 + 128 + 182, 1.5}));

TEST(ColumnWidths, AnArrayGivesOneWidthPerColumnAndTheDefaultReads843) {
    Book b;
    // A column without an entry reads the default of 8.43 characters.
    EXPECT_DOUBLE_EQ(b.sheet->Range(u"A1")->ColumnWidth(), 8.43);
    // Two widths, bounds 0..1, for three columns; each width goes to the column at the same
    // position.
    Variant w = Variant::array1D(0, 1);
    w.at(0) = Variant(10);
    w.at(1) = Variant(20);
    b.sheet->Range(u"B1", u"D1")->setColumnWidth(w);
    EXPECT_DOUBLE_EQ(b.sheet->Range(u"B1")->ColumnWidth(), 10);
    EXPECT_DOUBLE_EQ(b.sheet->Range(u"C1")->ColumnWidth(), 20);
    // Zero-based column 3 is D; no width is left in the array for it, so it gets no entry.
    EXPECT_EQ(b.sheet->ColumnInfo().entry(3), nullptr);  // past the array: untouched
}

struct HeightCase {
    double points;
    uint16_t stored;
    double readBack;
};

class RowHeights : public ::testing::TestWithParam<HeightCase> {};

// Heights are rounded to quarter points and stored in twentieths of a point.
TEST_P(RowHeights, PointsToQuarterPointsInTwentieths) {
    Book b;
    auto r = b.sheet->Range(u"A3", u"A4");
    r->setRowHeight(GetParam().points);
    EXPECT_EQ(b.sheet->RowInfo().entry(2)->height, GetParam().stored);
    EXPECT_EQ(b.sheet->RowInfo().entry(3)->height, GetParam().stored);
    EXPECT_TRUE(b.sheet->RowInfo().entry(2)->customHeight);
    EXPECT_DOUBLE_EQ(r->RowHeight(), GetParam().readBack);
}

// 15.1 rounds to 15 and stores 300. 15.125 is 60.5 quarters, half-way, and goes to the even 60.
// 15.375 is 61.5 quarters and goes to 62, which is 15.5 points or 310 twentieths.
INSTANTIATE_TEST_SUITE_P(Cases, RowHeights,
                         ::testing::Values(HeightCase{56.25, 1125, 56.25}, HeightCase{12.75, 255, 12.75},
                                           HeightCase{15.1, 300, 15}, HeightCase{15.125, 300, 15},
                                           HeightCase{15.375, 310, 15.5}, HeightCase{0, 0, 0}));

TEST(RowHeights, AHiddenRowReadsZeroAndSettingAHeightShowsIt) {
    Book b;
    // Rows()->Item(1) of the whole grid is row 1, entry 0, and only that entry is made.
    b.sheet->Cells()->Rows()->Item(1)->setRowHeight(56.25);  // the title row's road
    EXPECT_EQ(b.sheet->RowInfo().entry(0)->height, 1125);
    EXPECT_EQ(b.sheet->RowInfo().count(), 1);
    b.sheet->RowInfo().remove(0);
    // A row without an entry reads the default of 12.75 points.
    EXPECT_DOUBLE_EQ(b.sheet->Range(u"A1")->RowHeight(), 12.75);
    b.sheet->RowInfo().setHidden(0, true);
    // A hidden row reads 0 whatever its stored height.
    EXPECT_DOUBLE_EQ(b.sheet->Range(u"A1")->RowHeight(), 0);
    b.sheet->Range(u"A1")->setRowHeight(20);
    EXPECT_FALSE(b.sheet->RowInfo().hidden(0));
    EXPECT_DOUBLE_EQ(b.sheet->Range(u"A1")->RowHeight(), 20);
}

TEST(Outline, LevelsOfRowsAndColumns) {
    Book b;
    auto rows = b.sheet->Range(u"A2", u"B4")->Rows();
    EXPECT_EQ(rows->OutlineLevel(), 1);
    rows->setOutlineLevel(3);
    b.sheet->Range(u"A3")->EntireRow()->setOutlineLevel(1);
    EXPECT_EQ(b.sheet->RowInfo().outlineLevel(2), 1);
    // The rows view still reads 3, although its middle row was set back to 1.
    EXPECT_EQ(rows->OutlineLevel(), 3);
    // 9 is out of range, and every level stays as it was.
    rows->setOutlineLevel(9);  // ignored
    EXPECT_EQ(b.sheet->RowInfo().outlineLevel(1), 3);
    // Level 1 is the default, so setting it on a row that has no entry makes none.
    b.sheet->Range(u"A6")->EntireRow()->setOutlineLevel(1);  // no entry to clear: none is made
    EXPECT_EQ(b.sheet->RowInfo().entry(5), nullptr);
    auto cols = b.sheet->Range(u"C1", u"D1")->Columns();
    cols->setOutlineLevel(2);
    EXPECT_EQ(cols->OutlineLevel(), 2);
    EXPECT_EQ(b.sheet->ColumnInfo().outlineLevel(3), 2);

    TXLSOutline& o = b.sheet->Outline();
    // The summary row setting starts at 1.
    EXPECT_EQ(o.SummaryRow(), 1);
    o.setSummaryRow(0);
    // 2 is refused, so the summary column keeps 1.
    o.setSummaryColumn(2);  // ignored
    EXPECT_EQ(o.SummaryRow(), 0);
    EXPECT_EQ(o.SummaryColumn(), 1);
}

TEST(Clearing, ClearContentsKeepsFormatsAndClearDropsThem) {
    Book b;
    auto r = b.sheet->Range(u"A1", u"B1");
    r->setValue(Variant(std::u16string(u"x")));
    r->Font()->setBold(true);
    // The index of the XF that the bold change gave A1 is kept so that its use count can be
    // checked after Clear.
    const int32_t bold = b.sheet->CellHeap().find(0, 0)->xf;
    r->ClearContents();
    EXPECT_EQ(b.sheet->CellHeap().find(0, 0)->kind, TXLSCellKind::Blank);
    // ClearContents blanks the cell and frees its string but keeps its XF.
    EXPECT_EQ(b.sheet->CellHeap().find(0, 0)->xf, bold);
    EXPECT_EQ(b.book->Strings().UniqueCount(), 0u);
    r->Clear();
    EXPECT_EQ(b.sheet->CellHeap().find(0, 1)->xf, 0);
    // Clear puts the cells back on XF 0, so the bold XF has no users left.
    EXPECT_EQ(b.book->XFs().UseCount(bold), 0);
    EXPECT_FALSE(r->Font()->Bold());
}

TEST(Lifetime, ARangeKeepsItsWorkbookAlive) {
    IXLSRangePtr r;
    {
        auto book = TXLSWorkbook::create();
        r = book->Sheets().Add()->Range(u"A1");
    }
    // The book pointer went out of scope above; the range alone keeps the workbook alive.
    r->setValue(Variant(1));
    EXPECT_EQ(r->Value(), Variant(1.0));
}

}  // namespace
