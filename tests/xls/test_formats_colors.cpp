// Colour values, the palette and the colour conversions of the format tables.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "runtime/Exceptions.h"
#include "xls/XLSColor.h"

using namespace plova::xls;

namespace {

// Colours below are written RRGGBB; the engine stores 0x00BBGGRR.
constexpr std::uint32_t bgr(std::uint32_t rrggbb) {
  return ((rrggbb >> 16) & 0xFF) | (rrggbb & 0xFF00) | ((rrggbb & 0xFF) << 16);
}

std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const plova::rt::Exception& e) {
    return e.what();
  }
  return "(no exception)";
}

struct IndexCase {
  const char* name;
  TXLSStyleColor color;
  std::uint32_t expected;
};

class PaletteIndexOf : public testing::TestWithParam<IndexCase> {};

TEST_P(PaletteIndexOf, GivesTheWrittenColourIndex) {
  TXLSColorManager palette;
  EXPECT_EQ(palette.PaletteIndexOf(GetParam().color), GetParam().expected);
}

TXLSStyleColor tinted(TXLSStyleColor c, double tint) {
  c.SetTintAndShade(tint);
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Colors, PaletteIndexOf,
    testing::Values(
        // black and white are found in the workbook slots (8, 9), never in the fixed slots 0..7
        IndexCase{"black", TXLSStyleColor::RGB(bgr(0x000000)), 8},
        IndexCase{"white", TXLSStyleColor::RGB(bgr(0xFFFFFF)), 9},
        // 808080 is nearest to the half-intensity grey 7F7F7F of slot 23, not to C0C0C0
        IndexCase{"grey", TXLSStyleColor::RGB(bgr(0x808080)), 23},
        IndexCase{"almost_red", TXLSStyleColor::RGB(bgr(0xFE0000)), 10},
        // a colour present twice in the palette (FF00FF, slots 14 and 33) takes the lower slot
        IndexCase{"magenta_first_slot", TXLSStyleColor::RGB(bgr(0xFF00FF)), 14},
        IndexCase{"indexed_kept", TXLSStyleColor::Indexed(0x7FFF), 0x7FFF},
        IndexCase{"indexed_auto_line_kept", TXLSStyleColor::Indexed(64), 64},
        // an indexed colour with a tint goes through RGB: slot 9 (white) darkened by half is grey
        IndexCase{"indexed_tinted", tinted(TXLSStyleColor::Indexed(9), -0.5), 23},
        // theme slot 4 is 4F81BD
        IndexCase{"theme_accent", TXLSStyleColor::Theme(4), 54}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColorManager, DefaultPaletteHasHalfIntensityChannelsAt7F) {
  TXLSColorManager palette;
  EXPECT_EQ(palette.Slot(16), bgr(0x7F0000));
  EXPECT_EQ(palette.Slot(23), bgr(0x7F7F7F));
  EXPECT_EQ(palette.Slot(37), bgr(0x7F0000));
  EXPECT_EQ(palette.Slot(63), bgr(0x333333));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(palette.Slot(i), palette.Slot(i + 8)) << i;
  EXPECT_FALSE(palette.Modified());
}

TEST(ColorManager, RGBOfIndexedThemeAndRGB) {
  TXLSColorManager palette;
  EXPECT_EQ(palette.RGBOf(TXLSStyleColor::Indexed(10)), bgr(0xFF0000));
  EXPECT_EQ(palette.RGBOf(TXLSStyleColor::Indexed(3)), bgr(0xFF0000));  // 1..7 read slot v + 7
  EXPECT_EQ(palette.RGBOf(TXLSStyleColor::Indexed(0x7FFF)), 0u);        // automatic reads as black
  EXPECT_EQ(palette.RGBOf(TXLSStyleColor::Theme(3)), bgr(0x1F497D));
  EXPECT_EQ(palette.RGBOf(TXLSStyleColor::Theme(12)), 0u);
  EXPECT_EQ(palette.RGBOf(TXLSStyleColor::RGB(0x123456)), 0x123456u);
}

struct TintCase {
  const char* name;
  std::uint32_t rgb;
  double tint;
  std::uint32_t expected;
};

class Tint : public testing::TestWithParam<TintCase> {};

TEST_P(Tint, ChangesLightnessOnTheHlsScale) {
  EXPECT_EQ(TXLSColorManager::ApplyTint(GetParam().rgb, GetParam().tint), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Colors, Tint,
                         testing::Values(TintCase{"none", bgr(0x4F81BD), 0.0, bgr(0x4F81BD)},
                                         TintCase{"white_darker", bgr(0xFFFFFF), -0.5, bgr(0x7F7F7F)},
                                         TintCase{"black_lighter", bgr(0x000000), 0.5, bgr(0x7F7F7F)},
                                         TintCase{"red_lighter", bgr(0xFF0000), 0.5, bgr(0xFF8080)},
                                         TintCase{"red_black", bgr(0xFF0000), -1.0, bgr(0x000000)},
                                         TintCase{"red_white", bgr(0xFF0000), 1.0, bgr(0xFFFFFF)}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CheckCase {
  const char* name;
  std::uint8_t type;
  double tint;
  const char* message;
};

class ColorChecks : public testing::TestWithParam<CheckCase> {};

TEST_P(ColorChecks, RejectBadArgumentsAndKeepTheOldValue) {
  TXLSStyleColor c = TXLSStyleColor::RGB(0x112233);
  EXPECT_EQ(messageOf([&] { c.Assign(GetParam().type, 5, GetParam().tint); }), GetParam().message);
  EXPECT_EQ(c, TXLSStyleColor::RGB(0x112233));
}

INSTANTIATE_TEST_SUITE_P(
    Colors, ColorChecks,
    testing::Values(CheckCase{"type_3", 3, 0.0, "Invalid ColorType value"},
                    CheckCase{"type_before_tint", 7, 9.0, "Invalid ColorType value"},
                    CheckCase{"tint_above", 2, 1.0001, "Invalid TintAndShade value"},
                    CheckCase{"tint_below", 0, -1.5, "Invalid TintAndShade value"},
                    CheckCase{"tint_nan", 1, std::numeric_limits<double>::quiet_NaN(), "Invalid TintAndShade value"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColorChecks, AcceptTheLimits) {
  TXLSStyleColor c;
  c.Assign(ctTheme, 4, -1.0);
  c.SetTintAndShade(1.0);
  EXPECT_EQ(c.ColorType(), ctTheme);
  EXPECT_EQ(c.TintAndShade(), 1.0);
  EXPECT_EQ(messageOf([&] { c.SetTintAndShade(-2.0); }), "Invalid TintAndShade value");
  EXPECT_EQ(c.TintAndShade(), 1.0);
}

TEST(ColorManager, SetPaletteColorChangesTheSlotAndTheNearestColour) {
  TXLSColorManager palette;
  EXPECT_EQ(palette.PaletteIndexOf(TXLSStyleColor::RGB(0x123456)), 59u);  // 563412 is nearest to 333300 at first
  palette.SetPaletteColor(1, 0xFF123456);  // only the low 24 bits are kept
  EXPECT_EQ(palette.Slot(8), 0x123456u);
  EXPECT_TRUE(palette.Modified());
  EXPECT_EQ(palette.NearestColor(0x123456), 1);
  EXPECT_EQ(palette.PaletteIndexOf(TXLSStyleColor::RGB(0x123456)), 8u);
  EXPECT_EQ(palette.ColorIndexColor(1), 0x123456u);

  palette.ResetPalette();
  EXPECT_FALSE(palette.Modified());
  palette.SetPaletteColor(56, palette.Slot(63));  // same value: not a change
  EXPECT_FALSE(palette.Modified());
}

TEST(ColorManager, SetPaletteColorRejectsPositionsOutside1To56) {
  TXLSColorManager palette;
  for (int n : {0, 57, -4105}) {
    EXPECT_EQ(messageOf([&] { palette.SetPaletteColor(n, 0x123456); }),
              "Invalid color index value! (" + std::to_string(n) + ")");
  }
  EXPECT_FALSE(palette.Modified());
  EXPECT_EQ(palette.Slots(), TXLSColorManager().Slots());
}

struct ReadBackCase {
  const char* name;
  TXLSStyleColor color;
  TXLSColorUse use;
  int expected;
};

class ColorIndexOf : public testing::TestWithParam<ReadBackCase> {};

TEST_P(ColorIndexOf, ReadsBackAsTheObjectModelColorIndex) {
  TXLSColorManager palette;
  EXPECT_EQ(palette.ColorIndexOf(GetParam().color, GetParam().use), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Colors, ColorIndexOf,
    testing::Values(ReadBackCase{"palette_slot", TXLSStyleColor::Indexed(10), TXLSColorUse::Font, 3},
                    ReadBackCase{"none", TXLSStyleColor::Indexed(0), TXLSColorUse::Line, -4142},
                    ReadBackCase{"font_auto", TXLSStyleColor::Indexed(0x7FFF), TXLSColorUse::Font, -4105},
                    ReadBackCase{"line_auto", TXLSStyleColor::Indexed(64), TXLSColorUse::Line, -4105},
                    ReadBackCase{"fill_back_auto", TXLSStyleColor::Indexed(65), TXLSColorUse::Fill, -4105},
                    ReadBackCase{"font_64_as_is", TXLSStyleColor::Indexed(64), TXLSColorUse::Font, 64},
                    ReadBackCase{"rgb_nearest", TXLSStyleColor::RGB(bgr(0xFE0000)), TXLSColorUse::Fill, 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
