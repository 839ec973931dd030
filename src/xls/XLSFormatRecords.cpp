#include "xls/XLSFormatRecords.h"

#include "xls/XLSColor.h"
#include "xls/XLSNumFormats.h"
#include "xls/XLSRecordWriter.h"
#include "xls/XLSStyles.h"

#include <algorithm>

namespace plova::xls {

namespace {

constexpr uint16_t kFontItalic = 0x0002;       // BIFF8 FONT grbit
constexpr uint16_t kFontStrikeout = 0x0008;
constexpr uint16_t kFontOutline = 0x0010;
constexpr uint16_t kFontShadow = 0x0020;
constexpr uint16_t kWeightBold = 700;
constexpr uint16_t kWeightNormal = 400;
constexpr uint8_t kUTF16 = 0x01;

uint32_t colour7(const TXLSColorManager& palette, const TXLSStyleColor& c)
{
    return palette.PaletteIndexOf(c) & 0x7F;
}

} // namespace

TXLSBlob FontRecord(const TXLSStyleXFs& xfs, int32_t i)
{
    const auto& font = static_cast<const TXLSStyleFont&>(*xfs.Fonts().Referred(i).Key);
    const std::u16string_view name = std::u16string_view(font.Name).substr(0, 255);

    uint16_t flags = 0;
    if (font.Italic)
        flags |= kFontItalic;
    if (font.Strikethrough)
        flags |= kFontStrikeout;
    if (font.OutlineFont)
        flags |= kFontOutline;
    if (font.Shadow)
        flags |= kFontShadow;
    uint32_t colour = xfs.Colors().PaletteIndexOf(font.Color);
    if (colour == 0)
        colour = xlsColorAutoFont;

    XLSRecordWriter w;
    w.begin(kXLSRecordFONT, 16 + 2 * name.size());
    w.u16(font.Height);
    w.u16(flags);
    w.u16(static_cast<uint16_t>(colour));
    w.u16(font.Bold ? kWeightBold : kWeightNormal);
    w.u16(font.Superscript ? 1 : font.Subscript ? 2 : 0);
    w.u8(font.Underline).u8(font.Family).u8(font.Charset).u8(0);
    w.u8(static_cast<uint8_t>(name.size())).u8(kUTF16).wide(name);
    return w.finish();
}

std::optional<TXLSBlob> FormatRecord(const TXLSNumFormatList& formats, int32_t index)
{
    const std::u16string& text = formats.OwnText(index);
    if (text.empty())
        return std::nullopt;
    const std::u16string_view t = std::u16string_view(text).substr(0, 0xFFFF);
    XLSRecordWriter w;
    w.begin(kXLSRecordFORMAT);
    w.u16(static_cast<uint16_t>(index)).u16(static_cast<uint16_t>(t.size())).u8(kUTF16).wide(t);
    return w.finish();
}

TXLSBlob XFRecord(const TXLSStyleXFs& xfs, int32_t i)
{
    const auto& xf = static_cast<const TXLSStyleXF&>(*xfs.Referred(i).Key);
    const TXLSColorManager& pal = xfs.Colors();
    const TXLSStyleBorder& border = xfs.Borders().Border(xf.BorderIndex);
    const TXLSStyleFill& fill = xfs.Fills().Fill(xf.FillIndex);

    // The border as written: without a diagonal line style both diagonal flags go, and the diagonal line
    // is kept only while a diagonal flag is set.
    uint8_t diagDown = border.DiagonalDown, diagUp = border.DiagonalUp;
    if (border.Diagonal.LineStyle == 0)
        diagDown = diagUp = 0;
    const bool hasDiagonal = diagDown || diagUp;
    const uint32_t diagStyle = hasDiagonal ? border.Diagonal.LineStyle : 0;
    const uint32_t diagColour = hasDiagonal ? colour7(pal, border.Diagonal.Color) : 0;

    const uint8_t protection = xf.Protection & 3;
    const uint16_t typeWord = xf.IsStyle() ? uint16_t(0xFFF4 + protection)
                                           : uint16_t(((uint32_t(xf.ParentXF) & 0x0FFF) << 4) + protection);

    const uint32_t borders1 = (uint32_t(border.Left.LineStyle) & 0xF) | (uint32_t(border.Right.LineStyle) & 0xF) << 4 |
                              (uint32_t(border.Top.LineStyle) & 0xF) << 8 |
                              (uint32_t(border.Bottom.LineStyle) & 0xF) << 12 | colour7(pal, border.Left.Color) << 16 |
                              colour7(pal, border.Right.Color) << 23 | uint32_t(diagDown ? 1 : 0) << 30 |
                              uint32_t(diagUp ? 1 : 0) << 31;
    const uint32_t borders2 = colour7(pal, border.Top.Color) | colour7(pal, border.Bottom.Color) << 7 |
                              diagColour << 14 | (diagStyle & 0xF) << 21 | (uint32_t(fill.Pattern) & 0x3F) << 26;
    const uint16_t fillColours = uint16_t(colour7(pal, fill.ForeColor) | colour7(pal, fill.BackColor) << 7);

    XLSRecordWriter w;
    w.begin(kXLSRecordXF, 20);
    w.u16(static_cast<uint16_t>(xfs.Fonts().WrittenFontIndex(xf.FontIndex)));
    w.u16(static_cast<uint16_t>(xf.FormatIndex));
    w.u16(typeWord);
    w.u8(uint8_t((xf.HorizontalAlignment & 7) | (xf.WrapText ? 0x08 : 0) | (xf.VerticalAlignment & 7) << 4));
    w.u8(xf.Rotation);
    w.u8(uint8_t((xf.IndentLevel & 0x0F) | (xf.ShrinkToFit ? 0x10 : 0) | (xf.ReadingOrder & 3) << 6));
    w.u8(uint8_t(xf.UsedAttributes << 2));
    w.u32(borders1);
    w.u32(borders2);
    w.u16(fillColours);
    return w.finish();
}

std::optional<TXLSBlob> StyleRecord(const TXLSStyleXFs& xfs, int32_t i)
{
    const TXLSStyleEntry& style = xfs.Styles().Item(i);
    const int32_t written = xfs.WrittenNumber(style.XFIndex);
    if (written <= 0)
        return std::nullopt;
    const uint16_t xfIndex = uint16_t((written - 1) & 0x0FFF);
    XLSRecordWriter w;
    if (!style.User && style.BuiltinId <= 9) {
        w.begin(kXLSRecordSTYLE, 4);
        w.u16(uint16_t(xfIndex | 0x8000));
        w.u8(uint8_t(style.BuiltinId));
        w.u8(style.Level < 0 ? uint8_t(0xFF) : uint8_t(style.Level));
    } else {
        const std::u16string_view name = std::u16string_view(style.Name).substr(0, 255);
        w.begin(kXLSRecordSTYLE, 5 + 2 * name.size());
        w.u16(xfIndex).u16(uint16_t(name.size())).u8(kUTF16).wide(name);
    }
    return w.finish();
}

TXLSBlob PaletteRecord(const TXLSColorManager& palette)
{
    XLSRecordWriter w;
    w.begin(kXLSRecordPALETTE, 2 + 56 * 4);
    w.u16(56);
    for (int slot = 8; slot < 64; ++slot)
        w.u32(palette.Slot(slot) & 0x00FFFFFF); // 0x00BBGGRR stored little-endian: red, green, blue, 0
    return w.finish();
}

} // namespace plova::xls
