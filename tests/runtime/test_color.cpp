#include <gtest/gtest.h>

#include "runtime/Color.h"

using namespace plova::rt;

TEST(Color, RgbLayoutIsRedInTheLowByte)
{
    static_assert(RGB(1, 2, 3) == 0x030201);
    EXPECT_EQ(GetRValue(clRed), 255);
    EXPECT_EQ(GetBValue(clRed), 0);
    EXPECT_EQ(GetBValue(clNavy), 128);
    EXPECT_EQ(clYellow, RGB(255, 255, 0));
    EXPECT_EQ(clSilver, RGB(192, 192, 192));
}

TEST(Color, ColorToRgbResolvesSystemColours)
{
    struct Case {
        TColor in;
        TColor out;
    } cases[] = {
        {clBtnFace, RGB(212, 208, 200)}, {clWindow, clWhite},          {clWindowText, clBlack},
        {clInactiveCaption, RGB(128, 128, 128)},                        {clHighlight, RGB(10, 36, 106)},
        {clInfoBk, RGB(255, 255, 225)},  {cl3DDkShadow, RGB(64, 64, 64)}, {clMenuBar, RGB(212, 208, 200)},
        {systemColor(200), clBlack},     // an index no scheme has
        {clRed, clRed},                  {clNone, clNone},             {clDefault, clDefault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.in);
        EXPECT_EQ(ColorToRGB(c.in), c.out);
    }
    EXPECT_TRUE(isSystemColor(clBtnFace));
    EXPECT_FALSE(isSystemColor(clNone));
    EXPECT_FALSE(isSystemColor(clWhite));
}
