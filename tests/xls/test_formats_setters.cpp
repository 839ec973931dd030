// Cell-format setters: each takes an XF index and a value and gives the XF index holding the result.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/Exceptions.h"
#include "xls/XLSStyles.h"

using namespace plova::xls;
using namespace plova::xls::xlcode;

namespace {

class Setters : public testing::Test {
protected:
  TXLSColorManager palette;
  TXLSStyleXFs xfs{palette, std::make_unique<TXLSNumFormatList>(u"dd/mm/yyyy", u"h:mm AMPM")};

  const TXLSStyleBorderLine& edge(std::int32_t xf, TXLSStyleBorderLine TXLSStyleBorder::*line) const {
    return xfs.GetBorder(xf).*line;
  }
};

// One row per setter: apply it to the default cell format, then check what the resulting XF holds.
struct SetterCase {
  const char* name;
  std::function<std::int32_t(TXLSStyleXFs&, std::int32_t)> apply;
  std::function<bool(const TXLSStyleXFs&, std::int32_t)> holds;
};

class EverySetter : public Setters, public testing::WithParamInterface<SetterCase> {};

TEST_P(EverySetter, DerivesOneNewXFAndReturnsItAgainForTheSameCombination) {
  const SetterCase& c = GetParam();
  const std::int32_t before = xfs.Count();
  const std::int32_t first = c.apply(xfs, 0);
  EXPECT_NE(first, 15);
  EXPECT_EQ(xfs.Count(), before + 1);
  EXPECT_TRUE(c.holds(xfs, first));
  EXPECT_FALSE(c.holds(xfs, 15));
  EXPECT_EQ(xfs.XF(first).ParentXF, 0);
  EXPECT_FALSE(xfs.XF(first).IsStyle());

  // the same combination again, from 0 or 15, and the value applied to its own result: nothing new
  EXPECT_EQ(c.apply(xfs, 0), first);
  EXPECT_EQ(c.apply(xfs, 15), first);
  EXPECT_EQ(c.apply(xfs, first), first);
  EXPECT_EQ(xfs.Count(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, EverySetter,
    testing::Values(
        SetterCase{"Name", [](auto& t, auto x) { return t.SetFontName(x, u"Tahoma"); },
                   [](auto& t, auto x) { return t.GetFont(x).Name == u"Tahoma"; }},
        SetterCase{"Size", [](auto& t, auto x) { return t.SetFontSize(x, 12.5); },
                   [](auto& t, auto x) { return t.GetFont(x).Height == 250; }},
        SetterCase{"Bold", [](auto& t, auto x) { return t.SetFontBold(x, true); },
                   [](auto& t, auto x) { return t.GetFont(x).Bold == 1; }},
        SetterCase{"Italic", [](auto& t, auto x) { return t.SetFontItalic(x, true); },
                   [](auto& t, auto x) { return t.GetFont(x).Italic == 1; }},
        SetterCase{"Underline", [](auto& t, auto x) { return t.SetFontUnderline(x, 0x21); },
                   [](auto& t, auto x) { return t.GetFont(x).Underline == 0x21; }},
        SetterCase{"Strikethrough", [](auto& t, auto x) { return t.SetFontStrikethrough(x, true); },
                   [](auto& t, auto x) { return t.GetFont(x).Strikethrough == 1; }},
        SetterCase{"Charset", [](auto& t, auto x) { return t.SetFontCharset(x, 178); },
                   [](auto& t, auto x) { return t.GetFont(x).Charset == 178; }},
        SetterCase{"FontColorIndex", [](auto& t, auto x) { return t.SetFontColorIndex(x, 3); },
                   [](auto& t, auto x) { return t.GetFont(x).Color == TXLSStyleColor::Indexed(10); }},
        SetterCase{"FontColor", [](auto& t, auto x) { return t.SetFontColor(x, 0x00FF00); },
                   [](auto& t, auto x) { return t.GetFont(x).Color == TXLSStyleColor::RGB(0x00FF00); }},
        SetterCase{"FontTheme", [](auto& t, auto x) { return t.SetFontThemeColor(x, 5); },
                   [](auto& t, auto x) { return t.GetFont(x).Color == TXLSStyleColor::Theme(5); }},
        SetterCase{"NumberFormat", [](auto& t, auto x) { return t.SetNumberFormat(x, u"0.000"); },
                   [](auto& t, auto x) { return t.GetNumberFormat(x) == u"0.000" && !t.IsDateFormat(x); }},
        SetterCase{"HorizontalAlignment", [](auto& t, auto x) { return t.SetHorizontalAlignment(x, 2); },
                   [](auto& t, auto x) { return t.GetAlignmentSource(x).HorizontalAlignment == 2; }},
        SetterCase{"VerticalAlignment", [](auto& t, auto x) { return t.SetVerticalAlignment(x, 1); },
                   [](auto& t, auto x) { return t.GetAlignmentSource(x).VerticalAlignment == 1; }},
        SetterCase{"WrapText", [](auto& t, auto x) { return t.SetWrapText(x, true); },
                   [](auto& t, auto x) { return t.GetAlignmentSource(x).WrapText == 1; }},
        SetterCase{"Rotation", [](auto& t, auto x) { return t.SetRotation(x, 255); },
                   [](auto& t, auto x) { return t.GetAlignmentSource(x).Rotation == 255; }},
        SetterCase{"Locked", [](auto& t, auto x) { return t.SetLocked(x, false); },
                   [](auto& t, auto x) { return !t.GetLocked(x); }},
        SetterCase{"FormulaHidden", [](auto& t, auto x) { return t.SetFormulaHidden(x, true); },
                   [](auto& t, auto x) { return t.GetFormulaHidden(x) && t.GetLocked(x); }},
        SetterCase{"BorderLineStyle", [](auto& t, auto x) { return t.SetBorderLineStyle(x, emTop, xlDouble); },
                   [](auto& t, auto x) { return t.GetBorder(x).Top.LineStyle == 6; }},
        SetterCase{"BorderWeight", [](auto& t, auto x) { return t.SetBorderWeight(x, emLeft, xlThick); },
                   [](auto& t, auto x) { return t.GetBorder(x).Left.LineStyle == 5; }},
        SetterCase{"BorderColor", [](auto& t, auto x) { return t.SetBorderColor(x, emBottom, 0x0000FF); },
                   [](auto& t, auto x) { return t.GetBorder(x).Bottom.Color == TXLSStyleColor::RGB(0x0000FF); }},
        SetterCase{"FillPattern", [](auto& t, auto x) { return t.SetFillPattern(x, 3); },
                   [](auto& t, auto x) { return t.GetFill(x).Pattern == 3; }},
        SetterCase{"FillColor", [](auto& t, auto x) { return t.SetFillColor(x, 0x00FFFF); },
                   [](auto& t, auto x) { return t.GetFill(x).ForeColor == TXLSStyleColor::RGB(0x00FFFF); }},
        SetterCase{"FillPatternColorIndex", [](auto& t, auto x) { return t.SetFillPatternColorIndex(x, 12); },
                   [](auto& t, auto x) { return t.GetFill(x).BackColor == TXLSStyleColor::Indexed(12); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Setters, AValueTheFormatAlreadyHasKeepsTheIndex) {
  EXPECT_EQ(xfs.SetFontBold(0, false), 15);
  EXPECT_EQ(xfs.SetFontName(0, u"Arial"), 15);
  EXPECT_EQ(xfs.SetFontSize(15, 10.0), 15);
  EXPECT_EQ(xfs.SetNumberFormat(0, u"General"), 15);
  EXPECT_EQ(xfs.SetLocked(0, true), 15);
  EXPECT_EQ(xfs.SetBorderLineStyle(0, emLeft | emTop, xlNone), 15);
  EXPECT_EQ(xfs.SetFillPattern(0, 0), 15);
  EXPECT_EQ(xfs.Count(), 21);
  EXPECT_EQ(xfs.Fonts().Count(), 4);
}

TEST_F(Setters, ChainsOfChangesMeetInOneXF) {
  const std::int32_t a = xfs.SetFontItalic(xfs.SetFontBold(0, true), true);
  const std::int32_t b = xfs.SetFontBold(xfs.SetFontItalic(0, true), true);
  EXPECT_EQ(a, b);
  EXPECT_EQ(xfs.SetFontBold(a, false), xfs.SetFontItalic(0, true));
  // switching a value back returns to the default format's content, which is a cell XF with its font set
  const std::int32_t back = xfs.SetFontBold(xfs.SetFontBold(0, true), false);
  EXPECT_EQ(xfs.GetFontIndex(back), 0);
}

TEST_F(Setters, MoveOneUseFromTheSourceToTheResultAlsoWhenRemembered) {
  const std::int32_t bold = xfs.SetFontBold(0, true);
  EXPECT_EQ(xfs.UseCount(bold), 1);
  EXPECT_EQ(xfs.SetFontBold(0, true), bold);  // remembered: one more cell took it
  EXPECT_EQ(xfs.UseCount(bold), 2);
  xfs.AddRef(bold);  // a third cell
  const std::int32_t both = xfs.SetFontItalic(bold, true);
  EXPECT_EQ(xfs.UseCount(both), 1);
  EXPECT_EQ(xfs.UseCount(bold), 2);
  EXPECT_EQ(xfs.SetFontItalic(bold, true), both);
  EXPECT_EQ(xfs.UseCount(both), 2);
  EXPECT_EQ(xfs.UseCount(bold), 1);
  EXPECT_EQ(xfs.SetFontItalic(both, true), both);  // no change, no move
  EXPECT_EQ(xfs.UseCount(both), 2);
  EXPECT_EQ(xfs.UseCount(15), 0);  // the defaults are never counted
}

TEST_F(Setters, AnIndexOutsideTheTableReadsAsDefaultAndIsNotRememberedForLater) {
  const std::int32_t stray = xfs.SetFontBold(30, true);
  EXPECT_EQ(xfs.GetFont(stray).Height, 200);
  for (int i = 0; i < 10; ++i) xfs.SetFontSize(0, 8 + i);  // XF 30 now exists: 17 pt
  ASSERT_GT(xfs.Count(), 30);
  ASSERT_EQ(xfs.GetFont(30).Height, 340);
  const std::int32_t bold = xfs.SetFontBold(30, true);
  EXPECT_EQ(xfs.GetFont(bold).Height, 340);
  EXPECT_EQ(xfs.GetFont(bold).Bold, 1);
}

TEST_F(Setters, SubscriptAndSuperscriptExcludeEachOther) {
  const std::int32_t sup = xfs.SetFontSuperscript(0, true);
  const std::int32_t sub = xfs.SetFontSubscript(sup, true);
  EXPECT_EQ(xfs.GetFont(sub).Subscript, 1);
  EXPECT_EQ(xfs.GetFont(sub).Superscript, 0);
  EXPECT_EQ(xfs.SetFontSubscript(0, true), sub);
}

struct FontColorCase {
  int colorIndex;
  TXLSStyleColor stored;
  int readBack;
};

TEST_F(Setters, FontColorIndexStoresAndReadsBack) {
  const FontColorCase cases[] = {{1, TXLSStyleColor::Indexed(8), 1},
                                 {56, TXLSStyleColor::Indexed(63), 56},
                                 {-4105, TXLSStyleColor::Indexed(0x7FFF), -4105},
                                 {0, TXLSStyleColor::Indexed(0), -4142},
                                 {-4142, TXLSStyleColor::Indexed(0), -4142}};
  for (const FontColorCase& c : cases) {
    const std::int32_t x = xfs.SetFontColorIndex(0, c.colorIndex);
    EXPECT_EQ(xfs.GetFont(x).Color, c.stored) << c.colorIndex;
    EXPECT_EQ(xfs.GetFontColorIndex(x), c.readBack) << c.colorIndex;
  }
  const std::int32_t red = xfs.SetFontColorIndex(0, 3);
  for (int invalid : {57, -1, 80}) EXPECT_EQ(xfs.SetFontColorIndex(red, invalid), red) << invalid;
  EXPECT_EQ(xfs.GetFontColorIndex(xfs.SetFontColor(0, 0x0000FE)), 3);  // RGB reads back as the nearest
}

TEST_F(Setters, TintChecksItsArgumentAndKeepsTheKind) {
  const std::int32_t theme = xfs.SetFontThemeColor(0, 4);
  const std::int32_t count = xfs.Count();
  try {
    xfs.SetFontTintAndShade(theme, 1.5);
    ADD_FAILURE() << "no exception";
  } catch (const plova::rt::Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid TintAndShade value");
  }
  EXPECT_EQ(xfs.Count(), count);
  const std::int32_t tinted = xfs.SetFontTintAndShade(theme, -0.25);
  EXPECT_EQ(xfs.GetFont(tinted).Color.ColorType(), ctTheme);
  EXPECT_EQ(xfs.GetFont(tinted).Color.Value(), 4u);
  EXPECT_EQ(xfs.GetFont(tinted).Color.TintAndShade(), -0.25);
}

TEST_F(Setters, FontSizeRoundsToEvenTwips) {
  EXPECT_EQ(xfs.GetFont(xfs.SetFontSize(0, 10.125)).Height, 202);  // 202.5 -> 202
  EXPECT_EQ(xfs.GetFont(xfs.SetFontSize(0, 10.375)).Height, 208);  // 207.5 -> 208
  EXPECT_DOUBLE_EQ(xfs.GetFont(xfs.SetFontSize(0, 11)).Size(), 11.0);
}

TEST_F(Setters, DateFormatsAreFlaggedThroughTheXF) {
  const std::int32_t d = xfs.SetNumberFormat(0, u"dd/mm/yyyy");
  EXPECT_EQ(xfs.XF(d).FormatIndex, 164);
  EXPECT_TRUE(xfs.IsDateFormat(d));
  EXPECT_FALSE(xfs.IsDateFormat(0));
  EXPECT_TRUE(xfs.IsDateFormat(xfs.SetNumberFormat(0, u"DD/MM/YYYY")));  // built-in 14
  const std::int32_t general = xfs.SetNumberFormat(d, u"General");
  EXPECT_EQ(xfs.GetFormatIndex(general), 0);
  EXPECT_FALSE(xfs.IsDateFormat(general));
}

TEST_F(Setters, IndentAndHorizontalAlignmentKeepEachOtherConsistent) {
  const std::int32_t centred = xfs.SetHorizontalAlignment(0, 2);
  const std::int32_t indented = xfs.SetIndentLevel(centred, 2);
  EXPECT_EQ(xfs.GetAlignmentSource(indented).HorizontalAlignment, 1);
  EXPECT_EQ(xfs.GetAlignmentSource(indented).IndentLevel, 2);
  const std::int32_t right = xfs.SetHorizontalAlignment(indented, 3);
  EXPECT_EQ(xfs.GetAlignmentSource(right).IndentLevel, 2);  // right keeps the indent
  const std::int32_t recentred = xfs.SetHorizontalAlignment(right, 2);
  EXPECT_EQ(xfs.GetAlignmentSource(recentred).IndentLevel, 0);
  EXPECT_EQ(recentred, centred);
  // stored codes are masked to their bit widths
  EXPECT_EQ(xfs.GetAlignmentSource(xfs.SetHorizontalAlignment(0, 0x0A)).HorizontalAlignment, 2);
  EXPECT_EQ(xfs.GetAlignmentSource(xfs.SetReadingOrder(0, 6)).ReadingOrder, 2);
}

TEST_F(Setters, AStyleXFBecomesTheParentOfTheDerivedCellXF) {
  const std::int32_t x = xfs.SetFontBold(16, true);  // 16 is the Comma style
  EXPECT_FALSE(xfs.XF(x).IsStyle());
  EXPECT_EQ(xfs.XF(x).ParentXF, 16);
  EXPECT_EQ(xfs.XF(x).UsedAttributes, 0x3E | uaFont);
  // alignment is copied from the style when the style carries it
  const std::int32_t wrapped = xfs.SetWrapText(16, true);
  EXPECT_EQ(xfs.XF(wrapped).VerticalAlignment, 2);
  EXPECT_TRUE(xfs.XF(wrapped).UsedAttributes & uaAlignment);
}

// ---- borders ----

TEST_F(Setters, BorderColourOnAnEdgeWithoutLineDrawsAThinLine) {
  const std::int32_t x = xfs.SetBorderColorIndex(0, emTop, 3);
  EXPECT_EQ(edge(x, &TXLSStyleBorder::Top).LineStyle, 1);
  EXPECT_EQ(edge(x, &TXLSStyleBorder::Top).Color, TXLSStyleColor::Indexed(10));
  EXPECT_EQ(xfs.GetBorderColorIndex(x, emTop), 3);
  // an index outside 1..56 and -4105 empties the colour and with it the line
  const std::int32_t off = xfs.SetBorderColorIndex(x, emTop, 99);
  EXPECT_EQ(edge(off, &TXLSStyleBorder::Top).LineStyle, 0);
  EXPECT_EQ(xfs.GetBorderIndex(off), 0);
}

// Effective border indices are remembered per XF: XFs made after a read, and an XF replaced in place,
// must still give their own.
TEST_F(Setters, RememberedBorderIndicesFollowNewAndReplacedXFs) {
  EXPECT_EQ(xfs.GetBorderIndex(0), 0);
  EXPECT_EQ(xfs.GetBorderIndex(15), 0);
  const std::int32_t lined = xfs.SetBorderLineStyle(0, emTop, xlContinuous);
  const std::int32_t border = xfs.GetBorderIndex(lined);
  EXPECT_NE(border, 0);
  EXPECT_EQ(xfs.GetBorderIndex(lined), border) << "asked again";
  EXPECT_EQ(xfs.GetBorderIndex(xfs.Count() + 5), 0) << "outside the table: the default XF's";
  xfs.SetAt(15, xfs.XF(lined).Clone());
  EXPECT_EQ(xfs.GetBorderIndex(15), border);
  EXPECT_EQ(xfs.GetBorderIndex(0), border) << "0 reads as 15";
}

TEST_F(Setters, LineStyleWithoutColourIsAutomaticAndNoneRemovesLineAndColour) {
  const std::int32_t x = xfs.SetBorderLineStyle(0, emLeft | emRight | emTop | emBottom, xlContinuous);
  for (auto line : {&TXLSStyleBorder::Left, &TXLSStyleBorder::Right, &TXLSStyleBorder::Top, &TXLSStyleBorder::Bottom}) {
    EXPECT_EQ(edge(x, line).LineStyle, 1);
    EXPECT_EQ(edge(x, line).Color, TXLSStyleColor::Indexed(64));
  }
  EXPECT_EQ(xfs.GetBorderColorIndex(x, emLeft), -4105);
  const std::int32_t y = xfs.SetBorderLineStyle(x, emLeft, xlNone);
  EXPECT_EQ(edge(y, &TXLSStyleBorder::Left).LineStyle, 0);
  EXPECT_TRUE(edge(y, &TXLSStyleBorder::Left).Color.IsEmpty());
  EXPECT_EQ(edge(y, &TXLSStyleBorder::Right).LineStyle, 1);
}

struct LineCase {
  int lineStyle;
  int weight;
  std::uint8_t stored;
};

TEST_F(Setters, LineStyleAndWeightCombineIntoTheStoredStyle) {
  // the weight is set first, then the line style keeps it; reading back gives both again
  const LineCase cases[] = {{xlContinuous, xlHairline, 7}, {xlContinuous, xlThin, 1},  {xlContinuous, xlMedium, 2},
                            {xlContinuous, xlThick, 5},    {xlDash, xlThin, 3},        {xlDash, xlMedium, 8},
                            {xlDashDot, xlThin, 9},        {xlDashDot, xlMedium, 10},  {xlDashDotDot, xlThin, 11},
                            {xlDashDotDot, xlMedium, 12},  {xlSlantDashDot, xlMedium, 13}, {xlDouble, xlThick, 6},
                            {xlDot, xlThin, 4}};
  for (const LineCase& c : cases) {
    const std::int32_t x = xfs.SetBorderLineStyle(xfs.SetBorderWeight(0, emBottom, c.weight), emBottom, c.lineStyle);
    EXPECT_EQ(edge(x, &TXLSStyleBorder::Bottom).LineStyle, c.stored) << c.lineStyle << "/" << c.weight;
    EXPECT_EQ(xfs.GetBorderLineStyle(x, emBottom), c.lineStyle) << int(c.stored);
    EXPECT_EQ(xfs.GetBorderWeight(x, emBottom), c.weight) << int(c.stored);
    // and in the other order: a line style first, then the weight
    const std::int32_t y = xfs.SetBorderWeight(xfs.SetBorderLineStyle(0, emBottom, c.lineStyle), emBottom, c.weight);
    EXPECT_EQ(edge(y, &TXLSStyleBorder::Bottom).LineStyle, c.stored) << c.lineStyle << "/" << c.weight;
  }
}

TEST_F(Setters, DiagonalsShareOneLineAndDifferByTheirFlags) {
  const std::int32_t both = xfs.SetBorderLineStyle(0, emDiagonalDown | emDiagonalUp, xlContinuous);
  EXPECT_EQ(xfs.GetBorder(both).DiagonalDown, 1);
  EXPECT_EQ(xfs.GetBorder(both).DiagonalUp, 1);
  EXPECT_EQ(xfs.GetBorder(both).Diagonal.LineStyle, 1);

  const std::int32_t up = xfs.SetBorderLineStyle(both, emDiagonalDown, xlNone);
  EXPECT_EQ(xfs.GetBorder(up).DiagonalDown, 0);
  EXPECT_EQ(xfs.GetBorder(up).DiagonalUp, 1);
  EXPECT_EQ(xfs.GetBorder(up).Diagonal.LineStyle, 1);  // still drawn for the other diagonal
  EXPECT_EQ(xfs.GetBorderLineStyle(up, emDiagonalDown), xlNone);

  const std::int32_t none = xfs.SetBorderLineStyle(up, emDiagonalUp, xlNone);
  EXPECT_EQ(xfs.GetBorderIndex(none), 0);

  const std::int32_t coloured = xfs.SetBorderColorIndex(0, emDiagonalUp, 5);
  EXPECT_EQ(xfs.GetBorder(coloured).DiagonalUp, 1);
  EXPECT_EQ(xfs.GetBorder(coloured).Diagonal.LineStyle, 1);
  EXPECT_EQ(xfs.GetBorderIndex(xfs.SetBorderColorIndex(coloured, emDiagonalUp, 0)), 0);
}

// ---- fills ----

TEST_F(Setters, FillColourOnACellWithoutFillMakesItSolidAndPatternsSwapTheColours) {
  const std::int32_t solid = xfs.SetFillColorIndex(0, 3 + 7);
  EXPECT_EQ(xfs.GetFill(solid).Pattern, 1);
  EXPECT_EQ(xfs.GetFill(solid).ForeColor, TXLSStyleColor::Indexed(10));
  EXPECT_EQ(xfs.GetFill(solid).BackColor, TXLSStyleColor::Indexed(64));
  EXPECT_EQ(xfs.GetFillColorIndex(solid), 3);

  const std::int32_t hatched = xfs.SetFillPattern(solid, 2);
  EXPECT_EQ(xfs.GetFill(hatched).BackColor, TXLSStyleColor::Indexed(10));
  EXPECT_EQ(xfs.GetFill(hatched).ForeColor, TXLSStyleColor::Indexed(64));
  EXPECT_EQ(xfs.GetFillColorIndex(hatched), 3);  // the main colour followed the pattern
  EXPECT_EQ(xfs.SetFillPattern(hatched, 1), solid);

  const std::int32_t reset = xfs.SetFillColorIndex(hatched, 0);
  EXPECT_EQ(xfs.GetFill(reset).Pattern, 0);
  EXPECT_EQ(xfs.GetFillIndex(reset), 0);
  EXPECT_EQ(xfs.GetFillColorIndex(reset), 0);
}

TEST_F(Setters, PatternColourOnACellWithoutFillMakesItSolid) {
  const std::int32_t x = xfs.SetFillPatternColor(0, 0x00FF00);
  EXPECT_EQ(xfs.GetFill(x).Pattern, 1);
  EXPECT_EQ(xfs.GetFill(x).ForeColor, TXLSStyleColor::Indexed(65));
  EXPECT_EQ(xfs.GetFill(x).BackColor, TXLSStyleColor::RGB(0x00FF00));
  EXPECT_EQ(xfs.GetFillIndex(xfs.SetFillPatternColorIndex(x, 0)), 0);
}

TEST(FillPatternCodes, ConvertBothWays) {
  const std::pair<int, std::uint8_t> codes[] = {{1, 1},      {-4105, 1},  {-4125, 2}, {-4126, 3}, {-4124, 4},
                                                {-4128, 5},  {-4166, 6},  {-4121, 7}, {-4162, 8}, {9, 9},
                                                {18, 18},    {-4142, 0},  {19, 0},    {0, 0},     {2, 0}};
  for (auto [code, stored] : codes) EXPECT_EQ(TXLSStyleFill::PatternFromCode(code), stored) << code;
  EXPECT_EQ(TXLSStyleFill::CodeFromPattern(0), -4142);
  EXPECT_EQ(TXLSStyleFill::CodeFromPattern(1), 1);
  EXPECT_EQ(TXLSStyleFill::CodeFromPattern(2), -4125);
  EXPECT_EQ(TXLSStyleFill::CodeFromPattern(8), -4162);
  EXPECT_EQ(TXLSStyleFill::CodeFromPattern(17), 17);
  EXPECT_EQ(TXLSStyleFill::CodeFromPattern(19), 0);
}

}  // namespace
