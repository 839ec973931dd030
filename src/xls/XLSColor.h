#pragma once
// Colour values of the format tables and the workbook palette.
//
// A colour inside a font, border line or fill is a TXLSStyleColor: a kind (indexed, theme or RGB), a value
// and a tint. On saving every colour becomes one of the 56 palette colours (PaletteIndexOf); the palette
// itself is never changed to fit a colour.

#include <array>
#include <cstdint>

namespace plova::xls {

/// Kinds of a colour value (TXLSStyleColor::ColorType).
enum TXLSColorType : std::uint8_t {
  ctIndexed = 0,  ///< value is a BIFF colour index
  ctTheme = 1,    ///< value is a theme slot 0..11
  ctRGB = 2,      ///< value is 0x00BBGGRR
};

/// BIFF colour indices with a fixed meaning.
inline constexpr std::uint32_t xlsColorEmpty = 0;             ///< "no colour"
inline constexpr std::uint32_t xlsColorAutoLine = 64;         ///< automatic line / fill pattern colour
inline constexpr std::uint32_t xlsColorAutoFillBack = 65;     ///< default fill background
inline constexpr std::uint32_t xlsColorAutoFont = 0x7FFF;     ///< automatic font colour

/// One colour value: kind, value and tint (-1.0 .. 1.0, 0 = none). The default value is indexed 0 with tint
/// 0, the empty colour ("no colour"). Two values are equal when all three fields are equal.
class TXLSStyleColor {
public:
  TXLSStyleColor() = default;

  /// Sets all three fields. Throws plova::rt::Exception "Invalid ColorType value" for a kind above 2, else
  /// "Invalid TintAndShade value" for a tint outside -1.0 .. 1.0; the colour keeps its old value then.
  void Assign(std::uint8_t colorType, std::uint32_t value, double tintAndShade = 0.0);
  /// Replaces the tint, keeping kind and value; same check as Assign.
  void SetTintAndShade(double tintAndShade);

  static TXLSStyleColor Indexed(std::uint32_t index) { return TXLSStyleColor(ctIndexed, index, 0.0); }
  static TXLSStyleColor RGB(std::uint32_t rgb) { return TXLSStyleColor(ctRGB, rgb, 0.0); }
  static TXLSStyleColor Theme(std::uint32_t slot) { return TXLSStyleColor(ctTheme, slot, 0.0); }

  std::uint8_t ColorType() const { return m_type; }
  std::uint32_t Value() const { return m_value; }
  double TintAndShade() const { return m_tint; }
  /// True for the empty colour (indexed 0, tint 0).
  bool IsEmpty() const { return m_type == ctIndexed && m_value == 0 && m_tint == 0.0; }

  /// Hash over the three fields (equal colours hash equally).
  std::uint32_t HashCode() const;

  bool operator==(const TXLSStyleColor& o) const {
    return m_type == o.m_type && m_value == o.m_value && m_tint == o.m_tint;
  }

private:
  TXLSStyleColor(std::uint8_t t, std::uint32_t v, double tint) : m_type(t), m_value(v), m_tint(tint) {}
  std::uint8_t m_type = ctIndexed;
  std::uint32_t m_value = 0;
  double m_tint = 0.0;
};

/// Where a colour value sits; decides how automatic colours read back as a ColorIndex.
enum class TXLSColorUse { Font, Line, Fill };

/// The twelve theme colours: slots 0 and 1 are the system window and window-text colours (read from the
/// system when used), slots 2..11 the fixed document theme colours.
class TXLSThemeColors {
public:
  TXLSThemeColors();
  /// RGB (0x00BBGGRR) of theme slot 0..11; black for any other slot.
  std::uint32_t Color(std::uint32_t slot) const;

private:
  std::array<std::uint32_t, 12> m_colors{};
};

/// The workbook palette: 64 slots (0..7 fixed colours, 8..63 the 56 workbook colours, ColorIndex 1..56)
/// and the theme table.
class TXLSColorManager {
public:
  TXLSColorManager();  ///< runs ResetPalette

  /// Loads the default palette and clears Modified.
  void ResetPalette();
  bool Modified() const { return m_modified; }

  /// Slot 0..63 as 0x00BBGGRR; black outside.
  std::uint32_t Slot(int slot) const;
  const std::array<std::uint32_t, 64>& Slots() const { return m_slots; }
  const TXLSThemeColors& ThemeColors() const { return m_theme; }

  /// RGB of a colour value with its tint applied.
  std::uint32_t RGBOf(const TXLSStyleColor& color) const;
  /// Palette position 1..56 nearest to rgb (sum of channel distances, ties to the lower slot).
  int NearestColor(std::uint32_t rgb) const;
  /// BIFF colour index written for a colour value: an indexed colour without tint as it is, anything else
  /// the nearest palette colour plus 7.
  std::uint32_t PaletteIndexOf(const TXLSStyleColor& color) const;
  /// Sets ColorIndex n (1..56) to rgb (low 24 bits). Throws plova::rt::Exception
  /// "Invalid color index value! (n)" for any other n and changes nothing.
  void SetPaletteColor(int n, std::uint32_t rgb);
  /// The workbook colour of a ColorIndex: 1..56 the palette, 0 slot 0, -4105/-4112 the system window-text
  /// colour, 80 the system tooltip background, anything else black.
  std::uint32_t ColorIndexColor(int n) const;
  /// The ColorIndex a colour value reads back as through the object model (-4142 none, -4105 automatic,
  /// 1..56 palette positions).
  int ColorIndexOf(const TXLSStyleColor& color, TXLSColorUse use) const;

  /// rgb with a tint (-1.0 .. 1.0) applied to its lightness on the 240-step HLS scale.
  static std::uint32_t ApplyTint(std::uint32_t rgb, double tint);

private:
  std::array<std::uint32_t, 64> m_slots{};
  TXLSThemeColors m_theme;
  bool m_modified = false;
};

}  // namespace plova::xls
