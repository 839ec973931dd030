#pragma once
// Format tables of a workbook: fonts, border lines, borders, fills, cell formats (XFs) and named styles.
//
// Every cell, row and column refers to an XF index. Format changes never edit an XF in place: each setter of
// TXLSStyleXFs takes an XF index and a value and returns the index of an XF that equals it except for that
// value, found or added. Index 0 stands for 15, the default cell format, in every operation.

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xls/XLSColor.h"
#include "xls/XLSHash.h"
#include "xls/XLSNumFormats.h"

namespace plova::xls {

/// Codes of the spreadsheet object model that the setters below accept or the getters return.
namespace xlcode {
inline constexpr int xlNone = -4142;
inline constexpr int xlAutomatic = -4105;
// line styles
inline constexpr int xlContinuous = 1;
inline constexpr int xlDash = -4115;
inline constexpr int xlDot = -4118;
inline constexpr int xlDouble = -4119;
inline constexpr int xlDashDot = 4;
inline constexpr int xlDashDotDot = 5;
inline constexpr int xlSlantDashDot = 13;
inline constexpr int xlLineStyleNone = -4142;
// weights
inline constexpr int xlHairline = 1;
inline constexpr int xlThin = 2;
inline constexpr int xlMedium = -4138;
inline constexpr int xlThick = 4;
}  // namespace xlcode

/// Edge mask bits of the border setters, applied in this bit order.
enum TXLSEdgeMask : std::uint32_t {
  emLeft = 1,
  emRight = 2,
  emTop = 4,
  emBottom = 8,
  emDiagonalDown = 16,
  emDiagonalUp = 32,
};

/// TXLSStyleXF::UsedAttributes bits.
enum TXLSUsedAttribute : std::uint8_t {
  uaNumberFormat = 0x01,
  uaFont = 0x02,
  uaAlignment = 0x04,
  uaBorder = 0x08,
  uaFill = 0x10,
  uaProtection = 0x20,
};

/// TXLSStyleXF::Protection bits.
enum TXLSProtectionBit : std::uint8_t {
  prLocked = 0x01,
  prFormulaHidden = 0x02,
  prIsStyle = 0x04,
};

/// A font. A new font is the workbook default: Arial, 10 pt (200 twips), automatic colour, no flags.
class TXLSStyleFont final : public THashtableKey {
public:
  TXLSStyleFont();
  std::unique_ptr<THashtableKey> Clone() const override;
  std::uint32_t HashCode() const override;
  bool Equals(const THashtableKey* other) const override;

  /// Size in points (Height / 20).
  double Size() const { return Height / 20.0; }
  /// Height := points * 20 rounded to the nearest integer, ties to even.
  void SetSize(double points);

  std::u16string Name;
  std::uint16_t Height = 200;
  std::uint8_t Bold = 0;
  std::uint8_t Italic = 0;
  std::uint8_t Strikethrough = 0;
  std::uint8_t OutlineFont = 0;
  std::uint8_t Underline = 0;  ///< 0 none, 1 single, 2 double, 0x21 single accounting, 0x22 double accounting
  std::uint8_t Subscript = 0;
  std::uint8_t Superscript = 0;
  std::uint8_t Family = 0;
  std::uint8_t Charset = 0;
  std::uint8_t Shadow = 0;
  TXLSStyleColor Color = TXLSStyleColor::Indexed(xlsColorAutoFont);
};

/// A border line: BIFF8 line style 0..13 and colour. Lines of style 0 are equal whatever their colour.
class TXLSStyleBorderLine final : public THashtableKey {
public:
  std::unique_ptr<THashtableKey> Clone() const override;
  std::uint32_t HashCode() const override;
  bool Equals(const THashtableKey* other) const override;
  bool operator==(const TXLSStyleBorderLine& o) const;

  /// Object-model line style of a stored style (-4142 for 0).
  static int LineStyleOf(std::uint8_t stored);
  /// Object-model weight of a stored style.
  static int WeightOf(std::uint8_t stored);
  /// Stored style for an object-model line style, keeping the weight w.
  static std::uint8_t StyleFromLineStyle(int lineStyle, int weight);
  /// Stored style for an object-model weight, keeping the line style s.
  static std::uint8_t StyleFromWeight(int weight, int lineStyle);

  std::uint8_t LineStyle = 0;
  TXLSStyleColor Color;
};

/// A border: five lines and the two diagonal flags.
class TXLSStyleBorder final : public THashtableKey {
public:
  std::unique_ptr<THashtableKey> Clone() const override;
  std::uint32_t HashCode() const override;
  bool Equals(const THashtableKey* other) const override;

  TXLSStyleBorderLine Bottom, Right, Left, Top, Diagonal;
  std::uint8_t DiagonalUp = 0;
  std::uint8_t DiagonalDown = 0;
};

/// A fill: BIFF8 pattern 0..18 and two colours. Fills of pattern 0 are equal whatever their colours.
class TXLSStyleFill final : public THashtableKey {
public:
  std::unique_ptr<THashtableKey> Clone() const override;
  std::uint32_t HashCode() const override;
  bool Equals(const THashtableKey* other) const override;

  /// Stored pattern of an object-model pattern code (any unknown code gives 0).
  static std::uint8_t PatternFromCode(int code);
  /// Object-model pattern code of a stored pattern (0 gives -4142, a stored value outside 0..18 gives 0).
  static int CodeFromPattern(std::uint8_t stored);

  std::uint8_t Pattern = 0;
  TXLSStyleColor BackColor = TXLSStyleColor::Indexed(xlsColorAutoFillBack);
  TXLSStyleColor ForeColor = TXLSStyleColor::Indexed(xlsColorAutoLine);
};

/// A cell or style format (XF). A new XF is a style XF: ParentXF -1, protection Locked | IsStyle,
/// vertical alignment bottom (2), everything else 0.
class TXLSStyleXF final : public THashtableKey {
public:
  std::unique_ptr<THashtableKey> Clone() const override;
  std::uint32_t HashCode() const override;
  bool Equals(const THashtableKey* other) const override;

  bool IsStyle() const { return (Protection & prIsStyle) != 0; }

  std::int32_t FontIndex = 0;
  std::int32_t FormatIndex = 0;
  std::int32_t BorderIndex = 0;
  std::int32_t FillIndex = 0;
  std::int32_t ParentXF = -1;
  std::uint8_t ReadingOrder = 0;
  std::uint8_t ShrinkToFit = 0;
  std::uint8_t IndentLevel = 0;
  std::uint8_t Rotation = 0;
  std::uint8_t WrapText = 0;
  std::uint8_t VerticalAlignment = 2;   ///< 0 top, 1 centre, 2 bottom, 3 justify, 4 distributed
  std::uint8_t HorizontalAlignment = 0; ///< 0 general, 1 left, 2 centre, 3 right, 4 fill, 5 justify, 6, 7
  std::uint8_t Protection = prLocked | prIsStyle;
  std::uint8_t UsedAttributes = 0;
};

class TXLSStyleFonts final : public TXLSObjectKeyList {
public:
  explicit TXLSStyleFonts(const TXLSColorManager& colors);
  const TXLSStyleFont& Font(std::int32_t index) const { return static_cast<const TXLSStyleFont&>(Get(index)); }
  /// Written font index of a stored index: WrittenNumber - 1 for 1..4, WrittenNumber from 5 on (BIFF8 has
  /// no font 4); -1 when the font is not written.
  std::int32_t WrittenFontIndex(std::int32_t index) const;

protected:
  std::unique_ptr<THashtableKey> ConvertedKey(std::int32_t index) const override;

private:
  const TXLSColorManager& m_colors;
};

class TXLSStyleBorders final : public TXLSObjectKeyList {
public:
  explicit TXLSStyleBorders(const TXLSColorManager& colors);
  const TXLSStyleBorder& Border(std::int32_t index) const { return static_cast<const TXLSStyleBorder&>(Get(index)); }

protected:
  std::unique_ptr<THashtableKey> ConvertedKey(std::int32_t index) const override;

private:
  const TXLSColorManager& m_colors;
};

class TXLSStyleFills final : public TXLSObjectKeyList {
public:
  explicit TXLSStyleFills(const TXLSColorManager& colors);
  const TXLSStyleFill& Fill(std::int32_t index) const { return static_cast<const TXLSStyleFill&>(Get(index)); }

protected:
  std::unique_ptr<THashtableKey> ConvertedKey(std::int32_t index) const override;

private:
  const TXLSColorManager& m_colors;
};

/// A named style: XF index, built-in id (-1 for a user style), level (-1 none), user flag and name.
struct TXLSStyleEntry {
  std::int32_t XFIndex = 0;
  std::int8_t BuiltinId = -1;
  std::int32_t Level = -1;
  bool User = false;
  std::u16string Name;
};

class TXLSStyles {
public:
  void Add(TXLSStyleEntry entry) { m_entries.push_back(std::move(entry)); }
  std::int32_t Count() const { return static_cast<std::int32_t>(m_entries.size()); }
  const TXLSStyleEntry& Item(std::int32_t i) const { return m_entries.at(static_cast<std::size_t>(i)); }

private:
  std::vector<TXLSStyleEntry> m_entries;
};

/// The XF table with the font, border, fill and number-format tables and the named styles it owns.
/// Every setter takes (xf, value) and returns an XF index; xf 0 is read as 15.
///
/// Use counts: a setter that returns an index other than xf moves one use from xf to the result, as for a
/// cell switching from xf to it. A caller that switches n cells from xf to the same result with one setter
/// call moves the other n - 1 uses itself (MoveRef). XFs 0..20 are fixed: always written, never counted.
///
/// Results are remembered per (source XF, attribute, value): the tables only grow, so a combination seen
/// before costs one look-up and the same use move.
class TXLSStyleXFs final : public TXLSObjectKeyList {
public:
  static constexpr std::int32_t DefaultCellXF = 15;
  static constexpr std::int32_t DefaultXFCount = 21;

  /// Creates the tables (number formats from the process-wide patterns) and runs CreateDefaults.
  explicit TXLSStyleXFs(const TXLSColorManager& colors);
  /// Same with an explicit number-format list (for a workbook built under other patterns).
  TXLSStyleXFs(const TXLSColorManager& colors, std::unique_ptr<TXLSNumFormatList> numFormats);
  ~TXLSStyleXFs() override;

  const TXLSColorManager& Colors() const { return m_colors; }
  TXLSStyleFonts& Fonts() { return m_fonts; }
  const TXLSStyleFonts& Fonts() const { return m_fonts; }
  TXLSStyleBorders& Borders() { return m_borders; }
  const TXLSStyleBorders& Borders() const { return m_borders; }
  TXLSStyleFills& Fills() { return m_fills; }
  const TXLSStyleFills& Fills() const { return m_fills; }
  TXLSNumFormatList& NumFormats() { return *m_numFormats; }
  const TXLSNumFormatList& NumFormats() const { return *m_numFormats; }
  TXLSStyles& Styles() { return m_styles; }
  const TXLSStyles& Styles() const { return m_styles; }

  /// The XF stored at index (DefaultKey outside the table); no 0 -> 15 mapping.
  const TXLSStyleXF& XF(std::int32_t index) const { return static_cast<const TXLSStyleXF&>(Get(index)); }

  // Effective indices and attributes (own group when its UsedAttributes bit is set, else the parent's).
  // Inline: every cell formatting reads at least one of them.
  std::int32_t GetFontIndex(std::int32_t xf) const { return effective(xf, uaFont, &TXLSStyleXF::FontIndex); }
  std::int32_t GetFormatIndex(std::int32_t xf) const;
  /// Remembered per XF: a cell's border lines are read once per cell by an export, through two XFs.
  [[gnu::always_inline]] std::int32_t GetBorderIndex(std::int32_t xf) const {
    const auto i = static_cast<std::size_t>(xf == 0 ? DefaultCellXF : xf);
    if (i < m_borderOf.size() && m_borderOf[i] >= 0) return m_borderOf[i];
    return borderIndexOf(xf);
  }
  std::int32_t GetFillIndex(std::int32_t xf) const { return effective(xf, uaFill, &TXLSStyleXF::FillIndex); }
  std::uint8_t GetProtection(std::int32_t xf) const;
  const TXLSStyleFont& GetFont(std::int32_t xf) const { return m_fonts.Font(GetFontIndex(xf)); }
  const TXLSStyleBorder& GetBorder(std::int32_t xf) const { return m_borders.Border(GetBorderIndex(xf)); }
  const TXLSStyleFill& GetFill(std::int32_t xf) const { return m_fills.Fill(GetFillIndex(xf)); }
  /// The XF whose alignment fields apply to xf.
  const TXLSStyleXF& GetAlignmentSource(std::int32_t xf) const;
  std::u16string GetNumberFormat(std::int32_t xf) const { return m_numFormats->Text(GetFormatIndex(xf)); }
  bool IsDateFormat(std::int32_t xf) const { return m_numFormats->IsDateFormat(GetFormatIndex(xf)); }
  bool GetLocked(std::int32_t xf) const { return (GetProtection(xf) & prLocked) != 0; }
  bool GetFormulaHidden(std::int32_t xf) const { return (GetProtection(xf) & prFormulaHidden) != 0; }
  /// Object-model ColorIndex of the effective font colour.
  int GetFontColorIndex(std::int32_t xf) const;
  /// Object-model ColorIndex of the fill's main colour (0 when the fill has no pattern).
  int GetFillColorIndex(std::int32_t xf) const;

  // Index-level setters (algorithm: same own value -> xf; else clone, style -> cell, set group bit, intern).
  std::int32_t SetFontIndex(std::int32_t xf, std::int32_t fontIndex);
  std::int32_t SetFormatIndex(std::int32_t xf, std::int32_t formatIndex);
  std::int32_t SetBorderIndex(std::int32_t xf, std::int32_t borderIndex);
  std::int32_t SetFillIndex(std::int32_t xf, std::int32_t fillIndex);
  std::int32_t SetProtection(std::int32_t xf, std::uint8_t protection);

  // Font attributes.
  // The setters a cell formatting calls most answer a repeat of the last question inline. Their Try
  // forms give that answer alone (true, with the use moved) and call nothing, so a caller's fast path
  // stays short; false means the setter has to derive.
  [[gnu::always_inline]] bool TryFontName(std::int32_t xf, std::u16string_view name, std::int32_t& r) {
    return isLastFontName(name) && frontHit(xf, opFontName, m_lastFontNameId, r);
  }
  [[gnu::always_inline]] bool TryFontSize(std::int32_t xf, double points, std::int32_t& r) {
    return frontHit(xf, opFontSize, std::bit_cast<std::uint64_t>(points), r);
  }
  [[gnu::always_inline]] bool TryFontBold(std::int32_t xf, bool value, std::int32_t& r) {
    return frontHit(xf, opFontBold, value ? 1 : 0, r);
  }
  [[gnu::always_inline]] bool TryFontItalic(std::int32_t xf, bool value, std::int32_t& r) {
    return frontHit(xf, opFontItalic, value ? 1 : 0, r);
  }
  [[gnu::always_inline]] bool TryFontCharset(std::int32_t xf, std::uint8_t value, std::int32_t& r) {
    return frontHit(xf, opFontCharset, value, r);
  }
  [[gnu::always_inline]] bool TryFontColor(std::int32_t xf, std::uint32_t rgb, std::int32_t& r) {
    return frontHit(xf, opFontColor, rgb, r);
  }
  [[gnu::always_inline]] bool TryHorizontalAlignment(std::int32_t xf, std::uint8_t value, std::int32_t& r) {
    return frontHit(xf, opHAlign, value, r);
  }
  [[gnu::always_inline]] bool TryVerticalAlignment(std::int32_t xf, std::uint8_t value, std::int32_t& r) {
    return frontHit(xf, opVAlign, value, r);
  }
  [[gnu::always_inline]] std::int32_t SetFontName(std::int32_t xf, std::u16string_view name) {
    std::int32_t r;
    return TryFontName(xf, name, r) ? r : deriveFontName(xf, name);
  }
  [[gnu::always_inline]] std::int32_t SetFontSize(std::int32_t xf, double points) {
    std::int32_t r;
    return TryFontSize(xf, points, r) ? r : deriveFontSize(xf, points);
  }
  [[gnu::always_inline]] std::int32_t SetFontBold(std::int32_t xf, bool value) {
    std::int32_t r;
    return TryFontBold(xf, value, r) ? r : deriveFontBold(xf, value);
  }
  [[gnu::always_inline]] std::int32_t SetFontItalic(std::int32_t xf, bool value) {
    std::int32_t r;
    return TryFontItalic(xf, value, r) ? r : deriveFontItalic(xf, value);
  }
  /// Stored underline code (0, 1, 2, 0x21, 0x22).
  std::int32_t SetFontUnderline(std::int32_t xf, std::uint8_t value);
  std::int32_t SetFontStrikethrough(std::int32_t xf, bool value);
  std::int32_t SetFontOutlineFont(std::int32_t xf, bool value);
  std::int32_t SetFontShadow(std::int32_t xf, bool value);
  /// Setting subscript clears superscript and the reverse.
  std::int32_t SetFontSubscript(std::int32_t xf, bool value);
  std::int32_t SetFontSuperscript(std::int32_t xf, bool value);
  std::int32_t SetFontFamily(std::int32_t xf, std::uint8_t value);
  [[gnu::always_inline]] std::int32_t SetFontCharset(std::int32_t xf, std::uint8_t value) {
    std::int32_t r;
    return TryFontCharset(xf, value, r) ? r : deriveFontCharset(xf, value);
  }
  /// Object-model ColorIndex: 1..56, -4105 automatic, 0/-4142 none; other values leave xf unchanged.
  std::int32_t SetFontColorIndex(std::int32_t xf, int colorIndex);
  /// RGB 0x00BBGGRR.
  [[gnu::always_inline]] std::int32_t SetFontColor(std::int32_t xf, std::uint32_t rgb) {
    std::int32_t r;
    return TryFontColor(xf, rgb, r) ? r : deriveFontColor(xf, rgb);
  }
  std::int32_t SetFontThemeColor(std::int32_t xf, std::uint32_t slot);
  /// Throws "Invalid TintAndShade value" outside -1.0 .. 1.0.
  std::int32_t SetFontTintAndShade(std::int32_t xf, double tint);

  // Number format.
  std::int32_t SetNumberFormat(std::int32_t xf, std::u16string_view text);

  // Alignment (stored codes).
  [[gnu::always_inline]] std::int32_t SetHorizontalAlignment(std::int32_t xf, std::uint8_t value) {
    std::int32_t r;
    return TryHorizontalAlignment(xf, value, r) ? r : deriveHorizontalAlignment(xf, value);
  }
  [[gnu::always_inline]] std::int32_t SetVerticalAlignment(std::int32_t xf, std::uint8_t value) {
    std::int32_t r;
    return TryVerticalAlignment(xf, value, r) ? r : deriveVerticalAlignment(xf, value);
  }
  std::int32_t SetWrapText(std::int32_t xf, bool value);
  std::int32_t SetRotation(std::int32_t xf, std::uint8_t value);
  std::int32_t SetIndentLevel(std::int32_t xf, std::uint8_t value);
  std::int32_t SetShrinkToFit(std::int32_t xf, bool value);
  std::int32_t SetReadingOrder(std::int32_t xf, std::uint8_t value);

  // Protection.
  std::int32_t SetLocked(std::int32_t xf, bool value);
  std::int32_t SetFormulaHidden(std::int32_t xf, bool value);

  // Borders, for the edges of a TXLSEdgeMask; object-model codes.
  std::int32_t SetBorderLineStyle(std::int32_t xf, std::uint32_t edges, int lineStyle);
  std::int32_t SetBorderWeight(std::int32_t xf, std::uint32_t edges, int weight);
  /// 1..56 palette positions, -4105 automatic (64); anything else the empty colour.
  std::int32_t SetBorderColorIndex(std::int32_t xf, std::uint32_t edges, int colorIndex);
  std::int32_t SetBorderColor(std::int32_t xf, std::uint32_t edges, std::uint32_t rgb);
  std::int32_t SetBorderThemeColor(std::int32_t xf, std::uint32_t edges, std::uint32_t slot);
  std::int32_t SetBorderTintAndShade(std::int32_t xf, std::uint32_t edges, double tint);
  /// Object-model line style and weight of one edge (a single emXxx bit) of xf's effective border.
  int GetBorderLineStyle(std::int32_t xf, std::uint32_t edge) const;
  int GetBorderWeight(std::int32_t xf, std::uint32_t edge) const;
  int GetBorderColorIndex(std::int32_t xf, std::uint32_t edge) const;

  // Fill. Pattern is the stored pattern (TXLSStyleFill::PatternFromCode converts object-model codes).
  std::int32_t SetFillPattern(std::int32_t xf, std::uint8_t pattern);
  /// Main colour as a BIFF index: 0 resets the fill, n + 7 for ColorIndex n, 65 automatic.
  std::int32_t SetFillColorIndex(std::int32_t xf, std::uint32_t biffIndex);
  std::int32_t SetFillColor(std::int32_t xf, std::uint32_t rgb);
  std::int32_t SetFillThemeColor(std::int32_t xf, std::uint32_t slot);
  std::int32_t SetFillTintAndShade(std::int32_t xf, double tint);
  /// Pattern colour as a BIFF index: 0 resets the fill, 64 automatic.
  std::int32_t SetFillPatternColorIndex(std::int32_t xf, std::uint32_t biffIndex);
  std::int32_t SetFillPatternColor(std::int32_t xf, std::uint32_t rgb);
  std::int32_t SetFillPatternThemeColor(std::int32_t xf, std::uint32_t slot);
  std::int32_t SetFillPatternTintAndShade(std::int32_t xf, double tint);

  /// Lays down the default styles, formats, fonts, border, fills and XFs 0..20 (run by the constructor).
  void CreateDefaults();
  /// Replaces the XF at index (as the defaults do), forgetting the border indices worked out so far.
  void SetAt(std::int32_t index, std::unique_ptr<THashtableKey> key) {
    m_borderOf.clear();
    TXLSObjectKeyList::SetAt(index, std::move(key));
  }

  /// Rebuilds the font, border and fill use counts from the XFs in use and lays out the referred lists
  /// (written numbers) of all four tables for the file version (0x0600 for BIFF8). Changes no entry.
  void PrepareForSave(std::uint16_t version);

protected:
  std::unique_ptr<THashtableKey> ConvertedKey(std::int32_t index) const override;

private:
  // Operation codes of the remembered results; border operations carry their edge mask in bits 8..13.
  enum Op : std::uint32_t {
    opFontIndex = 1, opFormatIndex, opBorderIndex, opFillIndex, opProtection,
    opFontName, opFontSize, opFontBold, opFontItalic, opFontUnderline, opFontStrikethrough, opFontOutline,
    opFontShadow, opFontSubscript, opFontSuperscript, opFontFamily, opFontCharset, opFontColorIndex,
    opFontColor, opFontTheme, opFontTint,
    opHAlign, opVAlign, opWrap, opRotation, opIndent, opShrink, opReadingOrder,
    opLocked, opFormulaHidden,
    opBorderStyle, opBorderWeight, opBorderColorIndex, opBorderColor, opBorderTheme, opBorderTint,
    opFillPattern, opFillColorIndex, opFillColor, opFillTheme, opFillTint,
    opPatColorIndex, opPatColor, opPatTheme, opPatTint,
  };

  struct Memo;
  /// The XF's own group when its used-attribute bit is set, else its parent's (0 stands for 15).
  template <class Field>
  std::int32_t effective(std::int32_t xf, std::uint32_t bit, Field TXLSStyleXF::*field) const {
    const TXLSStyleXF& x = XF(xf == 0 ? DefaultCellXF : xf);
    if (x.UsedAttributes & bit) return x.*field;
    const TXLSStyleXF& p = XF(x.ParentXF < 0 ? 0 : x.ParentXF);
    return (p.UsedAttributes & bit) ? x.*field : p.*field;
  }
  std::int32_t internXF(std::int32_t a, std::unique_ptr<TXLSStyleXF> clone);
  std::unique_ptr<TXLSStyleXF> cloneForChange(std::int32_t a) const;
  /// The result remembered for (a, op, value), with the use moved from a to it as the first derivation did.
  /// Inline for the last result of each operation: a column of equally formatted cells asks the same
  /// question again and again.
  std::int32_t memoHit(std::int32_t a, std::uint32_t op, std::uint64_t value, std::int32_t& result) {
    return frontHit(a, op, value, result) ? 1 : memoLookup(a, op, value, result);
  }
  /// memoHit's inline part alone, for the setters' fast paths (xf as the caller passes it: 0 is 15).
  [[gnu::always_inline]] bool frontHit(std::int32_t xf, std::uint32_t op, std::uint64_t value, std::int32_t& result) {
    const std::int32_t a = xf == 0 ? DefaultCellXF : xf;
    const MemoFront& f = m_front[op & (kMemoFront - 1)];
    if (f.a != a || f.op != op || f.value != value) return false;
    result = f.result;
    if (result != a) MoveKnownRef(a, result);  // only XFs of the table are remembered, and it never shrinks
    return true;
  }
  std::int32_t memoLookup(std::int32_t a, std::uint32_t op, std::uint64_t value, std::int32_t& result);
  void memoStore(std::int32_t a, std::uint32_t op, std::uint64_t value, std::int32_t result);
  template <typename Fn> std::int32_t changeFont(std::int32_t xf, std::uint32_t op, std::uint64_t value, Fn&& fn);
  template <typename Fn> std::int32_t changeAlignment(std::int32_t xf, std::uint32_t op, std::uint64_t value, Fn&& fn);
  template <typename Fn> std::int32_t changeBorder(std::int32_t xf, std::uint32_t op, std::uint64_t value, std::uint32_t edges, Fn&& fn);
  template <typename Fn> std::int32_t changeFill(std::int32_t xf, std::uint32_t op, std::uint64_t value, Fn&& fn);
  std::int32_t setBorderColorValue(std::int32_t xf, std::uint32_t op, std::uint64_t key, std::uint32_t edges, const TXLSStyleColor& color);
  /// Sets the fill's main colour (patternSide false) or its pattern colour (true).
  std::int32_t setFillColorSide(std::int32_t xf, std::uint32_t op, std::uint64_t key, const TXLSStyleColor& color,
                                bool resetOnEmpty, bool patternSide);
  std::uint32_t fontNameId(std::u16string_view name);
  /// Works out an XF's effective border index and remembers it for an XF of the table.
  std::int32_t borderIndexOf(std::int32_t xf) const;
  bool isLastFontName(std::u16string_view name) const {
    return m_lastFontNameId != ~0u && name.size() == m_lastFontName.size() &&
           std::memcmp(name.data(), m_lastFontName.data(), name.size() * sizeof(char16_t)) == 0;
  }
  // The out-of-line parts of the inline setters above.
  std::int32_t deriveFontName(std::int32_t xf, std::u16string_view name);
  std::int32_t deriveFontSize(std::int32_t xf, double points);
  std::int32_t deriveFontBold(std::int32_t xf, bool value);
  std::int32_t deriveFontItalic(std::int32_t xf, bool value);
  std::int32_t deriveFontCharset(std::int32_t xf, std::uint8_t value);
  std::int32_t deriveFontColor(std::int32_t xf, std::uint32_t rgb);
  std::int32_t deriveHorizontalAlignment(std::int32_t xf, std::uint8_t value);
  std::int32_t deriveVerticalAlignment(std::int32_t xf, std::uint8_t value);

  const TXLSColorManager& m_colors;
  TXLSStyleFonts m_fonts;
  TXLSStyleBorders m_borders;
  TXLSStyleFills m_fills;
  std::unique_ptr<TXLSNumFormatList> m_numFormats;
  TXLSStyles m_styles;
  std::unique_ptr<Memo> m_memo;
  // Effective border index per XF (-1: not worked out yet). An XF never changes once it is in the table
  // (it is the table's key) except through SetAt, so what is remembered stays true. Filled by const
  // readers: like the rest of the model, one thread at a time.
  mutable std::vector<std::int32_t> m_borderOf;
  std::u16string m_lastFontName;        // the font name asked for last, and its number
  std::uint32_t m_lastFontNameId = ~0u;
  // Last remembered result per operation (only for XFs that exist; -1 = none yet).
  struct MemoFront {
    std::int32_t a = -1;
    std::uint32_t op = 0;
    std::uint64_t value = 0;
    std::int32_t result = -1;
  };
  static constexpr std::uint32_t kMemoFront = 64;
  MemoFront m_front[kMemoFront];
};

}  // namespace plova::xls
