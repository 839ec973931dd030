// FONT, FORMAT, XF, STYLE and PALETTE records of the format tables, on the bytes.

#include "xls/XLSFormatRecords.h"
#include "xls/XLSColor.h"
#include "xls/XLSStyles.h"

#include <gtest/gtest.h>

#include <vector>

using namespace plova::xls;

namespace {

uint16_t u16(const TXLSBlob& b, std::size_t at) { return uint16_t(b.data()[at] | b.data()[at + 1] << 8); }
uint32_t u32(const TXLSBlob& b, std::size_t at) { return u16(b, at) | uint32_t(u16(b, at + 2)) << 16; }

class FormatRecordsTest : public testing::Test {
protected:
    std::vector<TXLSBlob> fonts()
    {
        std::vector<TXLSBlob> v;
        for (int32_t i = 0; i < xfs.Fonts().ReferredCount(); ++i)
            v.push_back(FontRecord(xfs, i));
        return v;
    }
    std::vector<TXLSBlob> xfRecords()
    {
        std::vector<TXLSBlob> v;
        for (int32_t i = 0; i < xfs.ReferredCount(); ++i)
            v.push_back(XFRecord(xfs, i));
        return v;
    }

    TXLSColorManager palette;
    TXLSStyleXFs xfs{palette};
};

TEST_F(FormatRecordsTest, NewWorkbookWritesTheDefaultFontsFormatsXFsStylesAndPalette)
{
    xfs.PrepareForSave(0x0600);

    const auto f = fonts();
    ASSERT_EQ(f.size(), 4u);
    const std::vector<uint8_t> arial{0x31, 0x00, 0x1A, 0x00, 0xC8, 0x00, 0x00, 0x00, 0xFF, 0x7F, 0x90, 0x01,
                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x01, 'A', 0, 'r', 0, 'i', 0,
                                     'a', 0, 'l', 0};
    for (auto& font : f)
        EXPECT_EQ(font.bytes(), arial);

    std::vector<int32_t> formatIndexes;
    for (int32_t i = 0; i < xfs.NumFormats().NextFreeIndex(); ++i) {
        if (auto rec = FormatRecord(xfs.NumFormats(), i)) {
            formatIndexes.push_back(u16(*rec, 4));
            const auto& text = xfs.NumFormats().BuiltinText(i);
            EXPECT_EQ(u16(*rec, 2), 5 + 2 * text.size());
            EXPECT_EQ(u16(*rec, 6), text.size());
            EXPECT_EQ(rec->data()[8], 0x01);
        }
    }
    EXPECT_EQ(formatIndexes, (std::vector<int32_t>{5, 6, 7, 8}));

    struct XFRow {
        uint16_t font, format, type;
        uint8_t attributes;
    };
    std::vector<XFRow> expected;
    expected.push_back({0, 0, 0xFFF5, 0x00});
    for (int i = 1; i <= 2; ++i)
        expected.push_back({1, 0, 0xFFF5, 0xD0});
    for (int i = 3; i <= 4; ++i)
        expected.push_back({2, 0, 0xFFF5, 0xD0});
    for (int i = 5; i <= 14; ++i)
        expected.push_back({0, 0, 0xFFF5, 0xD0});
    expected.push_back({0, 0, 0x0001, 0x00});
    for (uint16_t fmt : {44, 42, 9, 43, 41})
        expected.push_back({1, fmt, 0xFFF5, 0xF8});

    const auto x = xfRecords();
    ASSERT_EQ(x.size(), 21u);
    for (std::size_t i = 0; i < x.size(); ++i) {
        SCOPED_TRACE("XF " + std::to_string(i));
        ASSERT_EQ(x[i].size(), 24u);
        EXPECT_EQ(u16(x[i], 0), 0x00E0);
        EXPECT_EQ(u16(x[i], 2), 20);
        EXPECT_EQ(u16(x[i], 4), expected[i].font);
        EXPECT_EQ(u16(x[i], 6), expected[i].format);
        EXPECT_EQ(u16(x[i], 8), expected[i].type);
        EXPECT_EQ(x[i].data()[10], 0x20) << "alignment";
        EXPECT_EQ(x[i].data()[11], 0x00) << "rotation";
        EXPECT_EQ(x[i].data()[12], 0x00) << "indent";
        EXPECT_EQ(x[i].data()[13], expected[i].attributes);
        EXPECT_EQ(u32(x[i], 14), 0u) << "borders";
        EXPECT_EQ(u32(x[i], 18), 0u) << "borders and pattern";
        EXPECT_EQ(u16(x[i], 22), 0x20C0) << "fill colours";
    }

    std::vector<std::vector<uint8_t>> styles;
    for (int32_t i = 0; i < xfs.Styles().Count(); ++i)
        if (auto s = StyleRecord(xfs, i))
            styles.push_back(s->bytes());
    const auto style = [](uint16_t xf, uint8_t id) {
        return std::vector<uint8_t>{0x93, 0x02, 0x04, 0x00, uint8_t(xf), uint8_t(xf >> 8), id, 0xFF};
    };
    EXPECT_EQ(styles, (std::vector<std::vector<uint8_t>>{style(0x8013, 3), style(0x8010, 4), style(0x8014, 6),
                                                         style(0x8011, 7), style(0x8012, 5), style(0x8000, 0)}));

    const TXLSBlob pal = PaletteRecord(palette);
    ASSERT_EQ(pal.size(), 4u + 226);
    EXPECT_EQ(u16(pal, 0), 0x0092);
    EXPECT_EQ(u16(pal, 4), 56);
    for (int slot = 8; slot < 64; ++slot) {
        const uint32_t rgb = palette.Slot(slot);
        const std::size_t at = 6 + 4 * std::size_t(slot - 8);
        EXPECT_EQ(pal.data()[at], rgb & 0xFF) << "red of slot " << slot;
        EXPECT_EQ(pal.data()[at + 1], (rgb >> 8) & 0xFF);
        EXPECT_EQ(pal.data()[at + 2], (rgb >> 16) & 0xFF);
        EXPECT_EQ(pal.data()[at + 3], 0);
    }
}

TEST_F(FormatRecordsTest, BoldFontIsTheFifthFontAndXFsReferToItAsFive)
{
    const int32_t bold = xfs.SetFontBold(15, true);
    xfs.PrepareForSave(0x0600);
    const auto f = fonts();
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(u16(f[4], 10), 700);
    EXPECT_EQ(xfs.Fonts().WrittenFontIndex(xfs.XF(bold).FontIndex), 5);

    const auto x = xfRecords();
    ASSERT_EQ(x.size(), 22u);
    EXPECT_EQ(u16(x[21], 4), 5);
    EXPECT_EQ(u16(x[21], 8), 0x0001) << "a cell XF under XF 0, locked";
}

TEST_F(FormatRecordsTest, ColoursFoldOntoThePaletteAndUnusedEntriesAreDropped)
{
    // Two fonts that differ only in RGB colours with the same nearest palette slot become one FONT, and
    // the XFs that then become equal become one XF.
    const int32_t red1 = xfs.SetFontColor(15, 0x0000FF);
    const int32_t red2 = xfs.SetFontColor(15, 0x0101FE);
    ASSERT_NE(red1, red2);
    const int32_t unused = xfs.SetFontItalic(xfs.SetFontSize(15, 30), true);
    xfs.Release(unused); // nothing uses it any more

    xfs.PrepareForSave(0x0600);
    const auto f = fonts();
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(u16(f[4], 8), palette.PaletteIndexOf(TXLSStyleColor::RGB(0x0000FF)));
    EXPECT_EQ(xfs.ReferredCount(), 22);
    EXPECT_EQ(xfs.WrittenNumber(red1), xfs.WrittenNumber(red2));
    EXPECT_EQ(xfs.WrittenNumber(unused), 0);
}

TEST_F(FormatRecordsTest, AlignmentBordersAndFillArePackedIntoTheirBits)
{
    int32_t xf = xfs.SetHorizontalAlignment(15, 3);
    xf = xfs.SetWrapText(xf, true);
    xf = xfs.SetVerticalAlignment(xf, 1);
    xf = xfs.SetIndentLevel(xf, 2);
    xf = xfs.SetRotation(xf, 45);
    xf = xfs.SetBorderLineStyle(xf, emLeft | emBottom, plova::xls::xlcode::xlContinuous);
    xf = xfs.SetBorderColorIndex(xf, emLeft, 3); // palette position 3 is BIFF index 10
    xf = xfs.SetFillPattern(xf, 1);
    xf = xfs.SetFillColorIndex(xf, 13);
    xfs.PrepareForSave(0x0600);

    const TXLSBlob rec = XFRecord(xfs, xfs.WrittenNumber(xf) - 1);
    EXPECT_EQ(rec.data()[10], 0x03 | 0x08 | 0x10);
    EXPECT_EQ(rec.data()[11], 45);
    EXPECT_EQ(rec.data()[12], 0x02);
    const uint32_t b1 = u32(rec, 14);
    EXPECT_EQ(b1 & 0xF, 1u) << "left line style";
    EXPECT_EQ((b1 >> 12) & 0xF, 1u) << "bottom line style";
    EXPECT_EQ((b1 >> 16) & 0x7F, 10u) << "left colour";
    EXPECT_EQ(b1 >> 30, 0u) << "no diagonal";
    EXPECT_EQ(u32(rec, 18) >> 26, 1u) << "pattern";
    EXPECT_EQ(u16(rec, 22) & 0x7F, 13) << "pattern colour";
}

TEST_F(FormatRecordsTest, OwnFormatTextsGetFormatRecordsFrom164)
{
    const int32_t fmt = xfs.NumFormats().IndexOf(u"#,##0.000");
    ASSERT_EQ(fmt, 164);
    const auto rec = FormatRecord(xfs.NumFormats(), fmt);
    ASSERT_TRUE(rec);
    const std::vector<uint8_t> expected{0x1E, 0x04, 0x17, 0x00, 0xA4, 0x00, 0x09, 0x00, 0x01, '#', 0, ',', 0,
                                        '#', 0, '#', 0, '0', 0, '.', 0, '0', 0, '0', 0, '0', 0};
    EXPECT_EQ(rec->bytes(), expected);
    EXPECT_FALSE(FormatRecord(xfs.NumFormats(), 165));
    EXPECT_FALSE(FormatRecord(xfs.NumFormats(), 14)) << "built-in formats get no record";
}

} // namespace
