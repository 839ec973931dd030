// Formatting through ranges: the three kinds of range, the remembered pair, facades and their codes,
// and the border shared by two neighbours.
#include <gtest/gtest.h>

#include <functional>

#include "runtime/Variant.h"
#include "xls/XLSWorkbook.h"

using namespace plova::xls;
using plova::rt::Variant;

namespace {

struct Book {
    std::shared_ptr<TXLSWorkbook> book = TXLSWorkbook::create();
    TXLSWorksheet* sheet = static_cast<TXLSWorksheet*>(book->Sheets().Add());
    TXLSStyleXFs& xfs() { return book->XFs(); }
    int32_t xfAt(int32_t r, int32_t c) { return sheet->EffectiveFormat(r, c); }
};

TEST(Formatting, BoldOnAThousandEquallyFormattedCellsDerivesOneFormat) {
    Book b;
    b.sheet->Range(u"A1", u"A1000")->setValue(Variant(1));
    const int32_t before = b.xfs().Count();
    b.sheet->Range(u"A1", u"A1000")->Font()->setBold(true);
    EXPECT_EQ(b.xfs().Count(), before + 1);
    const int32_t bold = b.xfAt(0, 0);
    EXPECT_NE(bold, kXLSDefaultXF);
    EXPECT_EQ(b.xfAt(999, 0), bold);
    EXPECT_EQ(b.xfs().UseCount(bold), 1000);
    EXPECT_TRUE(b.xfs().GetFont(bold).Bold);
    // The same change on another range ends on the same format.
    b.sheet->Range(u"C3")->Font()->setBold(true);
    EXPECT_EQ(b.xfAt(2, 2), bold);
    EXPECT_EQ(b.xfs().Count(), before + 1);
}

TEST(Formatting, RunsOfDifferentSourcesEachDeriveOnce) {
    Book b;
    b.sheet->Range(u"A1", u"A3")->setNumberFormat(u"0.00");
    b.sheet->Range(u"A4", u"A6")->Font()->setItalic(true);
    b.sheet->Range(u"A1", u"A6")->Font()->setBold(true);
    EXPECT_EQ(b.xfAt(0, 0), b.xfAt(2, 0));
    EXPECT_EQ(b.xfAt(3, 0), b.xfAt(5, 0));
    EXPECT_NE(b.xfAt(0, 0), b.xfAt(3, 0));
    EXPECT_EQ(b.xfs().GetNumberFormat(b.xfAt(1, 0)), u"0.00");
    EXPECT_TRUE(b.xfs().GetFont(b.xfAt(1, 0)).Bold);
    EXPECT_TRUE(b.xfs().GetFont(b.xfAt(4, 0)).Italic);
    EXPECT_TRUE(b.xfs().GetFont(b.xfAt(4, 0)).Bold);
}

TEST(Formatting, WholeColumnsGoToTheColumnTableAndOnlyChangedPositionsGetCells) {
    Book b;
    b.sheet->Range(u"B5")->setValue(Variant(1));                 // stored cell in the column
    b.sheet->Range(u"A7")->EntireRow()->Font()->setItalic(true);  // a row with a format of its own
    const int32_t cellsBefore = b.sheet->CellHeap().cellCount();
    b.sheet->Range(u"B1")->EntireColumn()->Font()->setBold(true);
    const int32_t colXF = b.sheet->ColumnInfo().format(1);
    EXPECT_TRUE(b.xfs().GetFont(colXF).Bold);
    EXPECT_TRUE(b.xfs().GetFont(b.xfAt(4, 1)).Bold);  // the stored cell
    EXPECT_EQ(b.xfAt(100, 1), colXF);                  // an empty position inherits the column
    // B7 inherits the italic row, which would hide the column: it gets a cell of its own.
    ASSERT_NE(b.sheet->CellHeap().find(6, 1), nullptr);
    EXPECT_TRUE(b.xfs().GetFont(b.xfAt(6, 1)).Bold);
    EXPECT_TRUE(b.xfs().GetFont(b.xfAt(6, 1)).Italic);
    EXPECT_EQ(b.sheet->CellHeap().cellCount(), cellsBefore + 1);
}

TEST(Formatting, WholeRowsGoToTheRowTableAfterTheirCells) {
    Book b;
    b.sheet->Range(u"C1")->EntireColumn()->Interior()->setColor(0x0000FF);  // column C red
    b.sheet->Range(u"E3")->setValue(Variant(1));
    b.sheet->Range(u"A3")->EntireRow()->Font()->setBold(true);
    const int32_t rowXF = b.sheet->RowInfo().format(2);
    ASSERT_TRUE(b.sheet->RowInfo().entry(2)->hasFormat);
    EXPECT_TRUE(b.xfs().GetFont(rowXF).Bold);
    EXPECT_TRUE(b.xfs().GetFont(b.xfAt(2, 4)).Bold);  // stored cell
    EXPECT_EQ(b.xfAt(2, 10), rowXF);                   // empty position inherits the row
    // C3 keeps the column's fill under the bold row.
    ASSERT_NE(b.sheet->CellHeap().find(2, 2), nullptr);
    EXPECT_TRUE(b.xfs().GetFont(b.xfAt(2, 2)).Bold);
    EXPECT_EQ(b.xfs().GetFill(b.xfAt(2, 2)).Pattern, 1);
    // A new cell in the row starts with the row's format.
    b.sheet->Range(u"H3")->setValue(Variant(2));
    EXPECT_EQ(b.sheet->CellHeap().find(2, 7)->xf, rowXF);
}

TEST(Formatting, CoveredCellsOfAMergedAreaAreSkipped) {
    Book b;
    b.sheet->Range(u"A1", u"B1")->Merge();
    b.sheet->Range(u"A1", u"C1")->Font()->setBold(true);
    EXPECT_TRUE(b.xfs().GetFont(b.xfAt(0, 0)).Bold);
    EXPECT_FALSE(b.xfs().GetFont(b.xfAt(0, 1)).Bold);
    EXPECT_TRUE(b.xfs().GetFont(b.xfAt(0, 2)).Bold);
}

// ---------------------------------------------------------------------------------------------
// Facade codes

struct CodeCase {
    const char* name;
    std::function<void(IXLSRange&, int)> set;
    std::function<int(IXLSRange&)> get;
    int code;
    bool accepted;
};

class FacadeCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(FacadeCodes, AcceptedCodesReadBackAndOthersChangeNothing) {
    Book b;
    auto r = b.sheet->Range(u"B2");
    const int before = GetParam().get(*r);
    GetParam().set(*r, GetParam().code);
    if (GetParam().accepted) {
        EXPECT_EQ(GetParam().get(*r), GetParam().code);
    } else {
        EXPECT_EQ(GetParam().get(*r), before);
        EXPECT_EQ(b.sheet->CellHeap().cellCount(), 0);  // an ignored code does not even create the cell
    }
}

auto hAlign() {
    return std::pair{[](IXLSRange& r, int c) { r.setHorizontalAlignment(c); }, [](IXLSRange& r) { return r.HorizontalAlignment(); }};
}
auto vAlign() {
    return std::pair{[](IXLSRange& r, int c) { r.setVerticalAlignment(c); }, [](IXLSRange& r) { return r.VerticalAlignment(); }};
}
auto underline() {
    return std::pair{[](IXLSRange& r, int c) { r.Font()->setUnderline(c); }, [](IXLSRange& r) { return r.Font()->Underline(); }};
}
auto fontColorIndex() {
    return std::pair{[](IXLSRange& r, int c) { r.Font()->setColorIndex(c); }, [](IXLSRange& r) { return r.Font()->ColorIndex(); }};
}
auto pattern() {
    return std::pair{[](IXLSRange& r, int c) { r.Interior()->setPattern(c); }, [](IXLSRange& r) { return r.Interior()->Pattern(); }};
}

template <class P>
CodeCase codeCase(const char* name, P p, int code, bool accepted) {
    return CodeCase{name, p.first, p.second, code, accepted};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FacadeCodes,
    ::testing::Values(codeCase("h_left", hAlign(), -4131, true), codeCase("h_center", hAlign(), -4108, true),
                      codeCase("h_right", hAlign(), -4152, true), codeCase("h_fill", hAlign(), 5, true),
                      codeCase("h_justify", hAlign(), -4130, true), codeCase("h_across", hAlign(), 7, true),
                      codeCase("h_distributed", hAlign(), -4117, true), codeCase("h_bad", hAlign(), 3, false),
                      codeCase("v_top", vAlign(), -4160, true), codeCase("v_center", vAlign(), -4108, true),
                      codeCase("v_justify", vAlign(), -4130, true), codeCase("v_distributed", vAlign(), -4117, true),
                      codeCase("v_bad", vAlign(), -4131, false), codeCase("u_single", underline(), 2, true),
                      codeCase("u_double", underline(), -4119, true), codeCase("u_single_acc", underline(), 4, true),
                      codeCase("u_double_acc", underline(), 5, true), codeCase("u_bad", underline(), 3, false),
                      codeCase("ci_red", fontColorIndex(), 3, true), codeCase("ci_56", fontColorIndex(), 56, true),
                      codeCase("ci_57", fontColorIndex(), 57, false), codeCase("ci_neg", fontColorIndex(), -1, false),
                      codeCase("p_solid", pattern(), 1, true), codeCase("p_gray", pattern(), -4125, true)),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Facades, FontAttributesReadBackFromTheFirstCell) {
    Book b;
    auto r = b.sheet->Range(u"A1", u"C3");
    auto f = r->Font();
    f->setName(u"Tahoma");
    f->setSize(11.5);
    f->setItalic(true);
    f->setStrikethrough(true);
    f->setColor(0x123456);
    f->setCharset(204);
    auto g = b.sheet->Range(u"C3")->Font();
    EXPECT_EQ(g->Name(), u"Tahoma");
    EXPECT_DOUBLE_EQ(g->Size(), 11.5);
    EXPECT_TRUE(g->Italic());
    EXPECT_TRUE(g->Strikethrough());
    EXPECT_EQ(g->Color(), 0x123456u);
    EXPECT_EQ(g->Charset(), 204);
    EXPECT_FALSE(g->Bold());
}

TEST(Facades, FillColourMakesASolidFill) {
    Book b;
    auto in = b.sheet->Range(u"D4")->Interior();
    EXPECT_EQ(in->Pattern(), -4142);
    in->setColor(0x00FFFF);  // yellow
    EXPECT_EQ(in->Pattern(), 1);
    EXPECT_EQ(in->Color(), 0x00FFFFu);
    EXPECT_EQ(in->ColorIndex(), 6);
    in->setColorIndex(-4142);
    EXPECT_EQ(in->Pattern(), -4142);
}

TEST(Facades, NumberFormatAndWrapText) {
    Book b;
    auto r = b.sheet->Range(u"A1");
    EXPECT_EQ(r->NumberFormat(), u"General");
    r->setNumberFormat(u"#,##0.00");
    EXPECT_EQ(r->NumberFormat(), u"#,##0.00");
    r->setWrapText(true);
    EXPECT_TRUE(r->WrapText());
    EXPECT_EQ(r->NumberFormat(), u"#,##0.00");
}

// ---------------------------------------------------------------------------------------------
// Borders

TEST(Borders, TheEdgeBetweenTwoNeighboursBelongsToTheCellWrittenLast) {
    Book b;
    auto b2 = b.sheet->Range(u"B2");
    b2->setValue(Variant(1));
    b2->Borders()->Item(xlcode::xlEdgeBottom)->setLineStyle(xlcode::xlContinuous);
    // Reading B3's top edge sees B2's bottom line.
    auto b3top = b.sheet->Range(u"B3")->Borders()->Item(xlcode::xlEdgeTop);
    EXPECT_EQ(b3top->LineStyle(), xlcode::xlContinuous);
    EXPECT_EQ(b.sheet->CellHeap().find(2, 1), nullptr);  // reading creates nothing
    // Setting B3's top edge takes the line away from B2.
    b3top->setLineStyle(xlcode::xlDouble);
    EXPECT_EQ(b.xfs().GetBorderLineStyle(b.xfAt(1, 1), emBottom), xlcode::xlLineStyleNone);
    EXPECT_EQ(b.xfs().GetBorderLineStyle(b.xfAt(2, 1), emTop), xlcode::xlDouble);
    EXPECT_EQ(b2->Borders()->Item(xlcode::xlEdgeBottom)->LineStyle(), xlcode::xlDouble);
}

struct EdgeCase {
    const char* name;
    int edge;
    // expected line style per cell of B2:C3 as (left, right, top, bottom), row-major
    std::array<std::array<bool, 4>, 4> lines;
};

class BorderEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(BorderEdges, EachEdgeCodeSetsItsLines) {
    Book b;
    b.sheet->Range(u"B2", u"C3")->Borders()->Item(GetParam().edge)->setLineStyle(xlcode::xlContinuous);
    const uint32_t masks[4] = {emLeft, emRight, emTop, emBottom};
    for (int i = 0; i < 4; ++i) {
        for (int e = 0; e < 4; ++e) {
            const int32_t xf = b.xfAt(1 + i / 2, 1 + i % 2);
            const bool has = b.xfs().GetBorderLineStyle(xf, masks[e]) != xlcode::xlLineStyleNone;
            EXPECT_EQ(has, GetParam().lines[i][e]) << "cell " << i << " edge " << e;
        }
    }
}

constexpr bool T = true, F = false;
INSTANTIATE_TEST_SUITE_P(
    Cases, BorderEdges,
    ::testing::Values(
        EdgeCase{"left", xlcode::xlEdgeLeft, {{{T, F, F, F}, {F, F, F, F}, {T, F, F, F}, {F, F, F, F}}}},
        EdgeCase{"right", xlcode::xlEdgeRight, {{{F, F, F, F}, {F, T, F, F}, {F, F, F, F}, {F, T, F, F}}}},
        EdgeCase{"top", xlcode::xlEdgeTop, {{{F, F, T, F}, {F, F, T, F}, {F, F, F, F}, {F, F, F, F}}}},
        EdgeCase{"bottom", xlcode::xlEdgeBottom, {{{F, F, F, F}, {F, F, F, F}, {F, F, F, T}, {F, F, F, T}}}},
        EdgeCase{"inside_v", xlcode::xlInsideVertical, {{{F, T, F, F}, {T, F, F, F}, {F, T, F, F}, {T, F, F, F}}}},
        EdgeCase{"inside_h", xlcode::xlInsideHorizontal, {{{F, F, F, T}, {F, F, F, T}, {F, F, T, F}, {F, F, T, F}}}},
        EdgeCase{"around", xlcode::xlAround, {{{T, F, T, F}, {F, T, T, F}, {T, F, F, T}, {F, T, F, T}}}},
        EdgeCase{"inside", xlcode::xlInside, {{{F, T, F, T}, {T, F, F, T}, {F, T, T, F}, {T, F, T, F}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Borders, AllEdgesClearTheFacingLinesOfStoredNeighbours) {
    Book b;
    // Neighbours on all four sides of C3, each with a full box.
    for (const char16_t* a : {u"C2", u"C4", u"B3", u"D3"}) b.sheet->Range(a)->Borders()->setLineStyle(xlcode::xlContinuous);
    b.sheet->Range(u"C3")->Borders()->setWeight(xlcode::xlThick);
    EXPECT_EQ(b.xfs().GetBorderLineStyle(b.xfAt(1, 2), emBottom), xlcode::xlLineStyleNone);
    EXPECT_EQ(b.xfs().GetBorderLineStyle(b.xfAt(3, 2), emTop), xlcode::xlLineStyleNone);
    EXPECT_EQ(b.xfs().GetBorderLineStyle(b.xfAt(2, 1), emRight), xlcode::xlLineStyleNone);
    EXPECT_EQ(b.xfs().GetBorderLineStyle(b.xfAt(2, 3), emLeft), xlcode::xlLineStyleNone);
    // Their other lines stay.
    EXPECT_EQ(b.xfs().GetBorderLineStyle(b.xfAt(1, 2), emTop), xlcode::xlContinuous);
    auto c3 = b.sheet->Range(u"C3")->Borders();
    EXPECT_EQ(c3->Item(xlcode::xlEdgeLeft)->Weight(), xlcode::xlThick);
    EXPECT_EQ(c3->Item(xlcode::xlEdgeRight)->Weight(), xlcode::xlThick);
}

TEST(Borders, AColourOnAnEdgeWithoutLineDrawsAThinLine) {
    Book b;
    auto edge = b.sheet->Range(u"E5")->Borders()->Item(xlcode::xlEdgeLeft);
    EXPECT_EQ(edge->LineStyle(), xlcode::xlLineStyleNone);
    EXPECT_EQ(edge->Weight(), xlcode::xlThin);
    edge->setColor(0x0000FF);
    EXPECT_EQ(edge->LineStyle(), xlcode::xlContinuous);
    EXPECT_EQ(edge->Color(), 0x0000FFu);
    edge->setLineStyle(xlcode::xlLineStyleNone);
    EXPECT_EQ(edge->LineStyle(), xlcode::xlLineStyleNone);
}

}  // namespace
