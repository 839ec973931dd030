/*
 * Keeps a workbook's cell formats (XFs) and the font, border and fill tables they point to as
 * lists of hash-keyed records, and derives new formats by copy-on-change. Each setter takes an XF
 * index, clones the XF or the sub-record it names, edits the clone, and hands it back through Put,
 * so records with equal HashCode and Equals can share one index. The result of each (source XF,
 * operation, value) triple is remembered, so repeating a change on the same format returns the
 * earlier index and only moves the use. Reads resolve inheritance from the parent XF through the
 * used-attribute bits. PrepareForSave counts which fonts, borders and fills the used XFs refer to,
 * then builds the written lists table by table while ConvertedKey maps colours and indexes to
 * their written form.
 */
#include "xls/XLSStyles.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace plova::xls {

namespace {

// dynamic_cast yields null when the key is null or of another type, so every Equals below can
// treat that as not equal.
template <typename T> const T* as(const THashtableKey* k) { return dynamic_cast<const T*>(k); }

// Uses static_cast, so the key's dynamic type must really be T; callers only pass keys taken from
// the table of that type.
template <typename T> std::unique_ptr<T> cloneAs(const THashtableKey& k) {
  return std::unique_ptr<T>(static_cast<T*>(k.Clone().release()));
}

// The raw bit pattern of the double serves as a memo value, so 1.0 written as 1 or 1.0 gives one
// key, while +0.0 and -0.0 give two different keys.
std::uint64_t bitsOf(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// Clears a line to no style and an empty colour, the state that HashCode and operator== treat as
// no line at all.
void emptyLine(TXLSStyleBorderLine& line) {
  line.LineStyle = 0;
  line.Color = TXLSStyleColor();
}

// After a line style or weight change: a drawn line without colour becomes automatic, no line loses its colour.
void fixColorAfterStyle(TXLSStyleBorderLine& line) {
  if (line.LineStyle != 0 && line.Color.IsEmpty())
    line.Color = TXLSStyleColor::Indexed(xlsColorAutoLine);
  else if (line.LineStyle == 0 && !line.Color.IsEmpty())
    line.Color = TXLSStyleColor();
}

// Only the four sides have lines of their own; every other edge value, including both diagonals,
// maps to the one shared Diagonal line.
TXLSStyleBorderLine& edgeLine(TXLSStyleBorder& b, std::uint32_t edge) {
  switch (edge) {
    case emLeft: return b.Left;
    case emRight: return b.Right;
    case emTop: return b.Top;
    case emBottom: return b.Bottom;
    default: return b.Diagonal;
  }
}

// The const_cast is only there to reuse the switch; the non-const overload returns a reference and
// writes nothing.
const TXLSStyleBorderLine& edgeLine(const TXLSStyleBorder& b, std::uint32_t edge) {
  return edgeLine(const_cast<TXLSStyleBorder&>(b), edge);
}

// Puts a fill back to no pattern with the automatic colours on both sides, the state
// SetFillPattern(0) and the index colour setters use to clear a fill.
void resetFill(TXLSStyleFill& f) {
  f.Pattern = 0;
  f.ForeColor = TXLSStyleColor::Indexed(xlsColorAutoLine);
  f.BackColor = TXLSStyleColor::Indexed(xlsColorAutoFillBack);
}

// The fill's main colour is the foreground of a solid fill and the background of any other pattern.
TXLSStyleColor& mainColor(TXLSStyleFill& f) { return f.Pattern == 1 ? f.ForeColor : f.BackColor; }
// The opposite side from mainColor: background for a solid fill and foreground for any other
// pattern.
TXLSStyleColor& patternColor(TXLSStyleFill& f) { return f.Pattern == 1 ? f.BackColor : f.ForeColor; }

}  // namespace

// ---- TXLSStyleFont ---------------------------------------------------------------------------------

TXLSStyleFont::TXLSStyleFont() : Name(u"Arial") {}

// A plain member-wise copy, returned through the base key type so the lists can clone any record
// kind.
std::unique_ptr<THashtableKey> TXLSStyleFont::Clone() const { return std::make_unique<TXLSStyleFont>(*this); }

// Packs the byte-sized flags into 32-bit words before adding them, so each field has its own byte;
// with Bold 1 and Italic 1 the first packed word is 0x101. Every field compared in Equals is also
// hashed, so equal fonts always hash alike.
std::uint32_t TXLSStyleFont::HashCode() const {
  THashBuilder h;
  for (char16_t c : Name) h.Add(c);
  h.Add(Height);
  h.Add(static_cast<std::uint32_t>(Bold) | Italic << 8 | Strikethrough << 16 | static_cast<std::uint32_t>(OutlineFont) << 24);
  h.Add(static_cast<std::uint32_t>(Underline) | Subscript << 8 | Superscript << 16 | static_cast<std::uint32_t>(Family) << 24);
  h.Add(static_cast<std::uint32_t>(Charset) | Shadow << 8);
  h.Add(Color.HashCode());
  return h.Result();
}

// The name is compared last because it is the only comparison that may have to walk a string.
bool TXLSStyleFont::Equals(const THashtableKey* other) const {
  if (other == this) return true;
  const auto* o = as<TXLSStyleFont>(other);
  return o && Height == o->Height && Bold == o->Bold && Italic == o->Italic && Strikethrough == o->Strikethrough &&
         OutlineFont == o->OutlineFont && Underline == o->Underline && Subscript == o->Subscript &&
         Superscript == o->Superscript && Family == o->Family && Charset == o->Charset && Shadow == o->Shadow &&
         Color == o->Color && Name == o->Name;
}

// Height is kept in twentieths of a point. For example 0.125 pt gives 2.5, which rounds to 2 under
// ties-to-even; results are clamped to the uint16 range, so a negative size gives 0.
void TXLSStyleFont::SetSize(double points) {
  const double twips = std::nearbyint(points * 20.0);  // default rounding mode: ties to even
  Height = static_cast<std::uint16_t>(twips < 0 ? 0 : twips > 65535 ? 65535 : twips);
}

// ---- TXLSStyleBorderLine ---------------------------------------------------------------------------

std::unique_ptr<THashtableKey> TXLSStyleBorderLine::Clone() const {
  // A plain member-wise copy.
  return std::make_unique<TXLSStyleBorderLine>(*this);
}

// The colour only counts when a line is drawn, which matches operator==: two undrawn lines with
// different leftover colours hash and compare equal.
std::uint32_t TXLSStyleBorderLine::HashCode() const {
  THashBuilder h;
  h.Add(LineStyle);
  if (LineStyle != 0) h.Add(Color.HashCode());
  return h.Result();
}

// With no line style the colour is ignored, so borders differing only in the colour of an absent
// line share one table entry.
bool TXLSStyleBorderLine::operator==(const TXLSStyleBorderLine& o) const {
  return LineStyle == o.LineStyle && (LineStyle == 0 || Color == o.Color);
}

// A key that is not a border line (or null) is never equal.
bool TXLSStyleBorderLine::Equals(const THashtableKey* other) const {
  const auto* o = as<TXLSStyleBorderLine>(other);
  return o && *this == *o;
}

namespace {
// Object-model line style and weight of each stored BIFF8 line style 0..13.
constexpr int kLineStyleOf[14] = {-4142, 1, 1, -4115, -4118, 1, -4119, 1, -4115, 4, 4, 5, 5, 13};
// Both tables are indexed by the stored style byte, so index 0 is the no-line entry that
// LineStyleOf and WeightOf also return for out-of-range bytes.
constexpr int kWeightOf[14] = {2, 2, -4138, 2, 2, 4, 4, 1, -4138, 2, -4138, 2, -4138, -4138};
}  // namespace

// Stored bytes of 14 and above read as the same value as style 0.
int TXLSStyleBorderLine::LineStyleOf(std::uint8_t stored) { return stored < 14 ? kLineStyleOf[stored] : -4142; }

// Stored bytes of 14 and above read as the same weight as style 0.
int TXLSStyleBorderLine::WeightOf(std::uint8_t stored) { return stored < 14 ? kWeightOf[stored] : 2; }

// Picks the stored byte for a new line style while keeping the current weight where that style has
// a variant for it. For example xlDash gives 8 only with xlMedium and 3 with any other weight;
// xlDouble, xlDot and xlSlantDashDot ignore the weight; an unknown style gives 0, no line.
std::uint8_t TXLSStyleBorderLine::StyleFromLineStyle(int lineStyle, int weight) {
  using namespace xlcode;
  switch (lineStyle) {
    case xlContinuous:
      if (weight == xlHairline) return 7;
      if (weight == xlThick) return 5;
      if (weight == xlMedium) return 2;
      return 1;
    case xlDash: return weight == xlMedium ? 8 : 3;
    case xlDashDot: return weight == xlMedium ? 10 : 9;
    case xlDashDotDot: return weight == xlMedium ? 12 : 11;
    case xlSlantDashDot: return 13;
    case xlDouble: return 6;
    case xlDot: return 4;
    default: return 0;
  }
}

// The reverse of StyleFromLineStyle: the weight decides and the current style is kept only where a
// stored byte has both. xlHairline always gives 7, xlThick keeps only xlDouble (6) and turns every
// other style into 5, and an unknown weight gives 0.
std::uint8_t TXLSStyleBorderLine::StyleFromWeight(int weight, int lineStyle) {
  using namespace xlcode;
  switch (weight) {
    case xlHairline: return 7;
    case xlThin:
      if (lineStyle == xlDashDot) return 9;
      if (lineStyle == xlDashDotDot) return 11;
      if (lineStyle == xlDot) return 4;
      if (lineStyle == xlDash) return 3;
      return 1;
    case xlThick: return lineStyle == xlDouble ? 6 : 5;
    case xlMedium:
      if (lineStyle == xlDashDot) return 10;
      if (lineStyle == xlDashDotDot) return 12;
      if (lineStyle == xlSlantDashDot) return 13;
      if (lineStyle == xlDash) return 8;
      return 2;
    default: return 0;
  }
}

// ---- TXLSStyleBorder -------------------------------------------------------------------------------

std::unique_ptr<THashtableKey> TXLSStyleBorder::Clone() const { return std::make_unique<TXLSStyleBorder>(*this); }

// Hashes the edges in a fixed order and then packs both diagonal flags, matching the fields Equals
// compares.
std::uint32_t TXLSStyleBorder::HashCode() const {
  THashBuilder h;
  for (const TXLSStyleBorderLine* l : {&Bottom, &Right, &Left, &Top, &Diagonal}) h.Add(l->HashCode());
  h.Add(static_cast<std::uint32_t>(DiagonalUp) << 8 | DiagonalDown);
  return h.Result();
}

// Edges are compared with TXLSStyleBorderLine::operator==, so colours on undrawn edges do not
// split entries.
bool TXLSStyleBorder::Equals(const THashtableKey* other) const {
  if (other == this) return true;
  const auto* o = as<TXLSStyleBorder>(other);
  return o && Bottom == o->Bottom && Right == o->Right && Left == o->Left && Top == o->Top &&
         Diagonal == o->Diagonal && DiagonalUp == o->DiagonalUp && DiagonalDown == o->DiagonalDown;
}

// ---- TXLSStyleFill ---------------------------------------------------------------------------------

std::unique_ptr<THashtableKey> TXLSStyleFill::Clone() const { return std::make_unique<TXLSStyleFill>(*this); }

// As with border lines, the colours only count when a pattern is set, matching Equals below.
std::uint32_t TXLSStyleFill::HashCode() const {
  THashBuilder h;
  h.Add(Pattern);
  if (Pattern != 0) {
    h.Add(BackColor.HashCode());
    h.Add(ForeColor.HashCode());
  }
  return h.Result();
}

// An empty fill equals any other empty fill, whatever colours it still holds.
bool TXLSStyleFill::Equals(const THashtableKey* other) const {
  if (other == this) return true;
  const auto* o = as<TXLSStyleFill>(other);
  return o && Pattern == o->Pattern && (Pattern == 0 || (BackColor == o->BackColor && ForeColor == o->ForeColor));
}

namespace {
// Object-model pattern codes of the stored patterns 2..8 (xlGray50, xlGray75, xlGray25, xlHorizontal,
// xlVertical, xlDown, xlUp); 1 is solid and 9..18 keep their value.
constexpr int kPatternCodes[9] = {0, 0, -4125, -4126, -4124, -4128, -4166, -4121, -4162};
}  // namespace

std::uint8_t TXLSStyleFill::PatternFromCode(int code) {
  if (code == 1 || code == -4105) return 1;
  if (code >= 9 && code <= 18) return static_cast<std::uint8_t>(code);
  for (int stored = 2; stored <= 8; ++stored)
    if (kPatternCodes[stored] == code) return static_cast<std::uint8_t>(stored);
  return 0;
}

// The reverse mapping: 0 reads as -4142, 2..8 come from the table, 9..18 pass through, and bytes
// above 18 give 0.
int TXLSStyleFill::CodeFromPattern(std::uint8_t stored) {
  if (stored == 0) return -4142;
  if (stored == 1) return 1;
  if (stored <= 8) return kPatternCodes[stored];
  if (stored <= 18) return stored;
  return 0;
}

// ---- TXLSStyleXF -----------------------------------------------------------------------------------

std::unique_ptr<THashtableKey> TXLSStyleXF::Clone() const { return std::make_unique<TXLSStyleXF>(*this); }

// Index fields go in one word each and the byte-sized alignment and protection fields are packed
// four to a word; all fields Equals compares are included.
std::uint32_t TXLSStyleXF::HashCode() const {
  THashBuilder h;
  h.Add(static_cast<std::uint32_t>(FontIndex));
  h.Add(static_cast<std::uint32_t>(FormatIndex));
  h.Add(static_cast<std::uint32_t>(BorderIndex));
  h.Add(static_cast<std::uint32_t>(FillIndex));
  h.Add(static_cast<std::uint32_t>(ParentXF));
  h.Add(static_cast<std::uint32_t>(ReadingOrder) | ShrinkToFit << 8 | IndentLevel << 16 |
        static_cast<std::uint32_t>(Rotation) << 24);
  h.Add(static_cast<std::uint32_t>(WrapText) | VerticalAlignment << 8 | HorizontalAlignment << 16 |
        static_cast<std::uint32_t>(Protection) << 24);
  h.Add(UsedAttributes);
  return h.Result();
}

// Compares every field, including UsedAttributes, so two XFs with the same values but different
// used bits stay distinct entries.
bool TXLSStyleXF::Equals(const THashtableKey* other) const {
  if (other == this) return true;
  const auto* o = as<TXLSStyleXF>(other);
  return o && FontIndex == o->FontIndex && FormatIndex == o->FormatIndex && BorderIndex == o->BorderIndex &&
         FillIndex == o->FillIndex && ParentXF == o->ParentXF && ReadingOrder == o->ReadingOrder &&
         ShrinkToFit == o->ShrinkToFit && IndentLevel == o->IndentLevel && Rotation == o->Rotation &&
         WrapText == o->WrapText && VerticalAlignment == o->VerticalAlignment &&
         HorizontalAlignment == o->HorizontalAlignment && Protection == o->Protection &&
         UsedAttributes == o->UsedAttributes;
}

// ---- Font, border and fill tables ------------------------------------------------------------------

TXLSStyleFonts::TXLSStyleFonts(const TXLSColorManager& colors)
    : TXLSObjectKeyList(std::make_unique<TXLSStyleFont>(), 4), m_colors(colors) {}

// Written numbers up to 4 move down by one and higher ones stay put, so 4 is never produced from a
// number of 1 or more: 4 gives 3 and 5 stays 5.
std::int32_t TXLSStyleFonts::WrittenFontIndex(std::int32_t index) const {
  const std::int32_t n = WrittenNumber(index);
  return n <= 4 ? n - 1 : n;  // BIFF8 has no font index 4
}

// Works on a clone, so the stored font keeps its own colour; the colour is swapped for a palette
// index only while a target version is set during PrepareForSave.
std::unique_ptr<THashtableKey> TXLSStyleFonts::ConvertedKey(std::int32_t index) const {
  auto f = cloneAs<TXLSStyleFont>(Get(index));
  if (TargetVersion() != 0) f->Color = TXLSStyleColor::Indexed(m_colors.PaletteIndexOf(f->Color));
  return f;
}

TXLSStyleBorders::TXLSStyleBorders(const TXLSColorManager& colors)
    : TXLSObjectKeyList(std::make_unique<TXLSStyleBorder>(), 0), m_colors(colors) {}

// Besides turning every line colour into a palette index, it drops both diagonal flags when the
// diagonal has no line and then empties the diagonal when neither flag is set. The order matters:
// a diagonal with style 0 and DiagonalUp 1 first loses the flag and then loses its colour too.
std::unique_ptr<THashtableKey> TXLSStyleBorders::ConvertedKey(std::int32_t index) const {
  auto b = cloneAs<TXLSStyleBorder>(Get(index));
  if (TargetVersion() != 0) {
    for (TXLSStyleBorderLine* l : {&b->Bottom, &b->Right, &b->Left, &b->Top, &b->Diagonal})
      l->Color = TXLSStyleColor::Indexed(m_colors.PaletteIndexOf(l->Color));
    if (b->Diagonal.LineStyle == 0) b->DiagonalUp = b->DiagonalDown = 0;
    if (!b->DiagonalUp && !b->DiagonalDown) emptyLine(b->Diagonal);
  }
  return b;
}

TXLSStyleFills::TXLSStyleFills(const TXLSColorManager& colors)
    : TXLSObjectKeyList(std::make_unique<TXLSStyleFill>(), 2), m_colors(colors) {}

// Both fill colours become palette indexes only while saving; at other times the clone is returned
// unchanged.
std::unique_ptr<THashtableKey> TXLSStyleFills::ConvertedKey(std::int32_t index) const {
  auto f = cloneAs<TXLSStyleFill>(Get(index));
  if (TargetVersion() != 0) {
    f->BackColor = TXLSStyleColor::Indexed(m_colors.PaletteIndexOf(f->BackColor));
    f->ForeColor = TXLSStyleColor::Indexed(m_colors.PaletteIndexOf(f->ForeColor));
  }
  return f;
}

// ---- Remembered results ----------------------------------------------------------------------------

// Open-addressing table from (source XF, operation, value) to the resulting XF.
struct TXLSStyleXFs::Memo {
  // One entry of the open-addressing table; k1 holds the XF and operation, k2 the operation's
  // value.
  struct Slot {
    std::uint64_t k1 = 0;
    std::uint64_t k2 = 0;
    std::int32_t result = -1;  // -1 = free slot
  };
  // The table starts at 1024 slots and only ever doubles, so its size stays a power of two and
  // mask stays size minus one.
  std::vector<Slot> slots = std::vector<Slot>(1024);
  std::size_t mask = 1023;
  // The number of occupied slots; nothing is ever removed, so probe chains are never broken.
  std::size_t count = 0;
  // is_transparent together with std::equal_to<> lets names.find take a u16string_view without
  // building a string first.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view s) const noexcept { return std::hash<std::u16string_view>{}(s); }
  };
  std::unordered_map<std::u16string, std::uint32_t, NameHash, std::equal_to<>> names;

  // Mixes both 64-bit keys into one hash; only its low bits survive the mask.
  static std::size_t mix(std::uint64_t k1, std::uint64_t k2) {
    std::uint64_t h = k1 * 0x9E3779B97F4A7C15ull ^ (k2 + 0x632BE59BD9B4E019ull);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return static_cast<std::size_t>(h);
  }
  // Linear probing from the hashed slot until the key or a free slot is found. The loop always
  // ends because insert keeps at least half the slots free.
  bool find(std::uint64_t k1, std::uint64_t k2, std::int32_t& result) const {
    for (std::size_t i = mix(k1, k2) & mask;; i = (i + 1) & mask) {
      const Slot& s = slots[i];
      if (s.result < 0) return false;
      if (s.k1 == k1 && s.k2 == k2) {
        result = s.result;
        return true;
      }
    }
  }
  // Grows first whenever one more entry would fill more than half the slots: with 1024 slots and
  // 512 entries, (513) * 2 = 1026 > 1024, so the table grows to 2048 before inserting. An existing
  // key has its result overwritten rather than added twice.
  void insert(std::uint64_t k1, std::uint64_t k2, std::int32_t result) {
    if ((count + 1) * 2 > slots.size()) grow();
    for (std::size_t i = mix(k1, k2) & mask;; i = (i + 1) & mask) {
      Slot& s = slots[i];
      if (s.result < 0) {
        s = Slot{k1, k2, result};
        ++count;
        return;
      }
      if (s.k1 == k1 && s.k2 == k2) {
        s.result = result;
        return;
      }
    }
  }
  // The new doubled vector is swapped into slots and the old entries are re-inserted from the
  // swapped-out copy. They fill at most a quarter of the new table, so re-inserting never triggers
  // another grow.
  void grow() {
    std::vector<Slot> old(slots.size() * 2);
    old.swap(slots);
    mask = slots.size() - 1;
    count = 0;
    for (const Slot& s : old)
      if (s.result >= 0) insert(s.k1, s.k2, s.result);
  }
};

namespace {
// The XF index goes in the high 32 bits and the operation in the low 32, so the pair never
// collides; the operation's value travels separately as k2.
std::uint64_t memoKey(std::int32_t xf, std::uint32_t op) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(xf)) << 32 | op;
}
}  // namespace

// Only XFs that exist are remembered: an index outside the table reads as the default XF now, but may name
// a real XF once the table has grown.
std::int32_t TXLSStyleXFs::memoLookup(std::int32_t a, std::uint32_t op, std::uint64_t value, std::int32_t& result) {
  // Returns 0 for a miss; an index outside the table is always a miss and is never stored.
  if (a < 0 || a >= Count()) return 0;
  if (!m_memo->find(memoKey(a, op), value, result)) return 0;
  // Keeps the hit in the small front cache, one entry per operation slot chosen by the low bits of
  // op.
  m_front[op & (kMemoFront - 1)] = MemoFront{a, op, value, result};
  if (result != a) MoveRef(a, result);  // the same use move the first derivation made
  return 1;
}

// Stores even no-change results (result equal to a), so the next identical call is answered
// without cloning.
void TXLSStyleXFs::memoStore(std::int32_t a, std::uint32_t op, std::uint64_t value, std::int32_t result) {
  if (a < 0 || a >= Count()) return;
  m_memo->insert(memoKey(a, op), value, result);
  m_front[op & (kMemoFront - 1)] = MemoFront{a, op, value, result};
}

// Besides returning the effective border index, it records it per XF in m_borderOf, growing that
// vector with -1 for XFs not seen yet. XF 0 is recorded under DefaultCellXF, like every other
// read.
std::int32_t TXLSStyleXFs::borderIndexOf(std::int32_t xf) const {
  const std::int32_t b = effective(xf, uaBorder, &TXLSStyleXF::BorderIndex);
  const std::int32_t i = xf == 0 ? DefaultCellXF : xf;
  if (i >= 0 && i < Count() && b >= 0) {
    if (m_borderOf.size() < static_cast<std::size_t>(Count())) m_borderOf.resize(static_cast<std::size_t>(Count()), -1);
    m_borderOf[static_cast<std::size_t>(i)] = b;
  }
  return b;
}

// Turns a font name into a small number for the memo, because a string does not fit the 64-bit
// value key. Ids are handed out in order of first sight (0, 1, 2, ...) and never reused, and a
// repeat of the previous name skips the map lookup.
std::uint32_t TXLSStyleXFs::fontNameId(std::u16string_view name) {
  if (isLastFontName(name)) return m_lastFontNameId;
  auto it = m_memo->names.find(name);
  std::uint32_t id;
  if (it != m_memo->names.end()) {
    id = it->second;
  } else {
    id = static_cast<std::uint32_t>(m_memo->names.size());
    m_memo->names.emplace(std::u16string(name), id);
  }
  m_lastFontName.assign(name);
  m_lastFontNameId = id;
  return id;
}

// ---- TXLSStyleXFs: creation ------------------------------------------------------------------------

TXLSStyleXFs::TXLSStyleXFs(const TXLSColorManager& colors)
    : TXLSStyleXFs(colors, std::make_unique<TXLSNumFormatList>()) {}

// The member tables are built before CreateDefaults runs, because it fills them directly.
TXLSStyleXFs::TXLSStyleXFs(const TXLSColorManager& colors, std::unique_ptr<TXLSNumFormatList> numFormats)
    : TXLSObjectKeyList(std::make_unique<TXLSStyleXF>(), DefaultXFCount),
      m_colors(colors),
      m_fonts(colors),
      m_borders(colors),
      m_fills(colors),
      m_numFormats(std::move(numFormats)),
      m_memo(std::make_unique<Memo>()) {
  // The default records must exist before any setter runs, since the setters read XF 0, the
  // default cell XF and the tables they point to.
  CreateDefaults();
}

TXLSStyleXFs::~TXLSStyleXFs() = default;

// Fills every table with the records a new workbook starts with: style entries, number format
// texts, four default fonts, one border, two fills and XFs 0 to 20.
void TXLSStyleXFs::CreateDefaults() {
  // Built-in styles: Comma, Comma [0], Currency, Currency [0], Percent, Normal.
  const std::pair<std::int8_t, std::int32_t> styles[] = {{3, 19}, {4, 16}, {6, 20}, {7, 17}, {5, 18}, {0, 0}};
  // Each pair is (built-in style id, XF); XFs 16 to 20 created below are the ones these entries
  // name.
  for (auto [id, xf] : styles) m_styles.Add(TXLSStyleEntry{xf, id, -1, false, {}});

  // Number formats 5 to 8 are given their built-in text as the workbook's own entries.
  for (std::int32_t i = 5; i <= 8; ++i) m_numFormats->SetOwn(i, m_numFormats->BuiltinText(i));

  // The four font slots all start as the default font, so written font numbers are taken before
  // any custom font.
  for (std::int32_t i = 0; i < 4; ++i) m_fonts.SetAt(i, m_fonts.DefaultKey().Clone());
  m_borders.SetAt(0, m_borders.DefaultKey().Clone());
  m_fills.SetAt(0, m_fills.DefaultKey().Clone());
  // The second fill is the default fill with pattern 17.
  auto gray = cloneAs<TXLSStyleFill>(m_fills.DefaultKey());
  gray->Pattern = 17;
  m_fills.SetAt(1, std::move(gray));

  auto style = [](std::int32_t font, std::int32_t format, std::uint8_t used) {
    auto x = std::make_unique<TXLSStyleXF>();
    x->FontIndex = font;
    x->FormatIndex = format;
    x->UsedAttributes = used;
    return x;
  };
  // XF 0 uses no attributes; XFs 1 to 14 use font 1 for 1 and 2, font 2 for 3 and 4, and font 0
  // for the rest.
  SetAt(0, style(0, 0, 0));
  for (std::int32_t i = 1; i <= 14; ++i) SetAt(i, style(i <= 2 ? 1 : i <= 4 ? 2 : 0, 0, 0xF4));
  // XF 15 is a locked cell format whose parent is XF 0.
  auto cell = style(0, 0, 0);
  cell->ParentXF = 0;
  cell->Protection = prLocked;
  SetAt(15, std::move(cell));
  // XFs 16 to 20 use font 1 with their own number format and the same used-attribute mask.
  SetAt(16, style(1, 44, 0x3E));
  SetAt(17, style(1, 42, 0x3E));
  SetAt(18, style(1, 9, 0x3E));
  SetAt(19, style(1, 43, 0x3E));
  SetAt(20, style(1, 41, 0x3E));
}

// ---- TXLSStyleXFs: effective values ----------------------------------------------------------------

namespace {
// XF 0 is never edited or read directly by the setters and getters: it always stands for
// DefaultCellXF.
inline std::int32_t norm(std::int32_t xf) { return xf == 0 ? TXLSStyleXFs::DefaultCellXF : xf; }
}  // namespace


// Uses the XF's own format when its number-format bit is set or its format is non-zero. Otherwise
// the parent (XF 0 when ParentXF is negative) decides: if the parent's bit is set the XF's own
// value, 0, is returned, else the parent's format. For example format 0 with no bit, under a
// parent with format 9 and no bit, gives 9.
std::int32_t TXLSStyleXFs::GetFormatIndex(std::int32_t xf) const {
  const TXLSStyleXF& x = XF(norm(xf));
  if ((x.UsedAttributes & uaNumberFormat) || x.FormatIndex != 0) return x.FormatIndex;
  const TXLSStyleXF& p = XF(x.ParentXF < 0 ? 0 : x.ParentXF);
  return (p.UsedAttributes & uaNumberFormat) ? x.FormatIndex : p.FormatIndex;
}

// Same rule as GetFormatIndex without the non-zero shortcut: the own protection byte wins when its
// bit is set, otherwise the parent's bit decides between the own byte and the parent's.
std::uint8_t TXLSStyleXFs::GetProtection(std::int32_t xf) const {
  const TXLSStyleXF& x = XF(norm(xf));
  if (x.UsedAttributes & uaProtection) return x.Protection;
  const TXLSStyleXF& p = XF(x.ParentXF < 0 ? 0 : x.ParentXF);
  return (p.UsedAttributes & uaProtection) ? x.Protection : p.Protection;
}

// Returns the whole XF whose seven alignment fields apply, so callers read them together; the
// reference points into the table.
const TXLSStyleXF& TXLSStyleXFs::GetAlignmentSource(std::int32_t xf) const {
  const TXLSStyleXF& x = XF(norm(xf));
  if (x.UsedAttributes & uaAlignment) return x;
  const TXLSStyleXF& p = XF(x.ParentXF < 0 ? 0 : x.ParentXF);
  return (p.UsedAttributes & uaAlignment) ? x : p;
}

int TXLSStyleXFs::GetFontColorIndex(std::int32_t xf) const {
  return m_colors.ColorIndexOf(GetFont(xf).Color, TXLSColorUse::Font);
}

// An empty fill reports 0; otherwise the main colour is used, the foreground of a solid fill and
// the background of a pattern.
int TXLSStyleXFs::GetFillColorIndex(std::int32_t xf) const {
  TXLSStyleFill f = GetFill(xf);
  if (f.Pattern == 0) return 0;
  return m_colors.ColorIndexOf(mainColor(f), TXLSColorUse::Fill);
}

// Both diagonals share one line, so each diagonal reports no line unless its own flag is set.
int TXLSStyleXFs::GetBorderLineStyle(std::int32_t xf, std::uint32_t edge) const {
  const TXLSStyleBorder& b = GetBorder(xf);
  if ((edge == emDiagonalDown && !b.DiagonalDown) || (edge == emDiagonalUp && !b.DiagonalUp)) return xlcode::xlNone;
  return TXLSStyleBorderLine::LineStyleOf(edgeLine(b, edge).LineStyle);
}

int TXLSStyleXFs::GetBorderWeight(std::int32_t xf, std::uint32_t edge) const {
  return TXLSStyleBorderLine::WeightOf(edgeLine(GetBorder(xf), edge).LineStyle);
}

// Returns the colour of the edge's line as a colour index; the diagonals share one line and so one
// colour.
int TXLSStyleXFs::GetBorderColorIndex(std::int32_t xf, std::uint32_t edge) const {
  return m_colors.ColorIndexOf(edgeLine(GetBorder(xf), edge).Color, TXLSColorUse::Line);
}

// ---- TXLSStyleXFs: index-level setters -------------------------------------------------------------

std::unique_ptr<TXLSStyleXF> TXLSStyleXFs::cloneForChange(std::int32_t a) const {
  // Works on a copy, so the XF at index a stays as it is for any other cell that uses it.
  auto x = cloneAs<TXLSStyleXF>(XF(a));
  if (x->IsStyle()) {  // a format derived from a style is a cell format of that style
    x->Protection &= static_cast<std::uint8_t>(~prIsStyle);
    x->ParentXF = a;
  }
  return x;
}

// Passes the source index along with the new key, so the table can move the use from a to whatever
// index the key ends up at.
std::int32_t TXLSStyleXFs::internXF(std::int32_t a, std::unique_ptr<TXLSStyleXF> clone) {
  return Put(a, std::unique_ptr<THashtableKey>(clone.release()));
}


// Shared body of the four index setters: when the field already holds the value the XF itself is
// the result, otherwise a clone gets the field and its used bit. Both outcomes are remembered
// under (XF, op, value).
#define PLOVA_INDEX_SETTER(NAME, FIELD, BIT, OP)                                   \
  std::int32_t TXLSStyleXFs::NAME(std::int32_t xf, std::int32_t value) {           \
    const std::int32_t a = norm(xf);                                               \
    std::int32_t r;                                                                \
    if (memoHit(a, OP, static_cast<std::uint32_t>(value), r)) return r;            \
    if (XF(a).FIELD == value) {                                                    \
      r = a;                                                                       \
    } else {                                                                       \
      auto x = cloneForChange(a);                                                  \
      x->FIELD = value;                                                            \
      x->UsedAttributes |= (BIT);                                                  \
      r = internXF(a, std::move(x));                                               \
    }                                                                              \
    memoStore(a, OP, static_cast<std::uint32_t>(value), r);                        \
    return r;                                                                      \
  }
// One setter per table index, each tied to the used-attribute bit and memo operation of its field.
PLOVA_INDEX_SETTER(SetFontIndex, FontIndex, uaFont, opFontIndex)
PLOVA_INDEX_SETTER(SetFormatIndex, FormatIndex, uaNumberFormat, opFormatIndex)
PLOVA_INDEX_SETTER(SetBorderIndex, BorderIndex, uaBorder, opBorderIndex)
PLOVA_INDEX_SETTER(SetFillIndex, FillIndex, uaFill, opFillIndex)
#undef PLOVA_INDEX_SETTER

std::int32_t TXLSStyleXFs::SetProtection(std::int32_t xf, std::uint8_t protection) {
  // XF 0 is first mapped to DefaultCellXF, as in every setter.
  const std::int32_t a = norm(xf);
  std::int32_t r;
  // The memo is keyed by the byte as passed, style flag included, while the comparison below uses
  // the byte without it.
  if (memoHit(a, opProtection, protection, r)) return r;
  // A cell format never carries the style flag: the byte is stored without it.
  const auto stored = static_cast<std::uint8_t>(protection & ~prIsStyle);
  if (XF(a).Protection == stored) {
    r = a;
  } else {
    auto x = cloneForChange(a);
    x->Protection = stored;
    x->UsedAttributes |= uaProtection;
    // A derived cell format without a parent is given XF 0 as its parent.
    if (x->ParentXF == -1) x->ParentXF = 0;
    r = internXF(a, std::move(x));
  }
  memoStore(a, opProtection, protection, r);
  return r;
}

std::int32_t TXLSStyleXFs::SetLocked(std::int32_t xf, bool value) {
  // Starts from the effective protection, which may be inherited, so the other protection bits
  // carry over unchanged.
  const std::uint8_t p = GetProtection(xf);
  return SetProtection(xf, static_cast<std::uint8_t>(value ? p | prLocked : p & ~prLocked));
}

std::int32_t TXLSStyleXFs::SetFormulaHidden(std::int32_t xf, bool value) {
  // As SetLocked, but for the formula-hidden bit.
  const std::uint8_t p = GetProtection(xf);
  return SetProtection(xf, static_cast<std::uint8_t>(value ? p | prFormulaHidden : p & ~prFormulaHidden));
}

// ---- TXLSStyleXFs: fonts ---------------------------------------------------------------------------

template <typename Fn>
std::int32_t TXLSStyleXFs::changeFont(std::int32_t xf, std::uint32_t op, std::uint64_t value, Fn&& fn) {
  // Shared body of every font change: fn edits a clone of the XF's current font and returns
  // whether anything changed.
  const std::int32_t a = norm(xf);
  std::int32_t r;
  if (memoHit(a, op, value, r)) return r;
  const std::int32_t f = GetFontIndex(a);
  // The font is cloned from the table, so other XFs that use the same font are not affected.
  auto font = cloneAs<TXLSStyleFont>(m_fonts.Get(f));
  std::int32_t fi = f;
  // Only a changed font is handed to the font table; otherwise the XF keeps its font index f.
  if (fn(*font)) fi = m_fonts.Put(f, std::unique_ptr<THashtableKey>(font.release()));
  r = SetFontIndex(a, fi);  // moves the XF use from a to r itself
  // Remembered under the font operation as well as under opFontIndex inside SetFontIndex, so the
  // next identical call stops at the first lookup.
  memoStore(a, op, value, r);
  return r;
}

std::int32_t TXLSStyleXFs::deriveFontName(std::int32_t xf, std::u16string_view name) {
  // The memo value is the name's id from fontNameId, because the name itself cannot be the 64-bit
  // value.
  return changeFont(xf, opFontName, fontNameId(name), [&](TXLSStyleFont& f) {
    if (f.Name == name) return false;
    f.Name = name;
    return true;
  });
}

std::int32_t TXLSStyleXFs::deriveFontSize(std::int32_t xf, double points) {
  // Keyed by the bit pattern of the point size; the font compares Size() with the requested points
  // before rounding to twips.
  return changeFont(xf, opFontSize, bitsOf(points), [&](TXLSStyleFont& f) {
    if (f.Size() == points) return false;
    f.SetSize(points);
    return true;
  });
}

// CONV turns a bool into 0 or 1 before both the memo key and the comparison, so true and any other
// non-zero input share one result.
#define PLOVA_FONT_BYTE_SETTER(NAME, FIELD, OP, TYPE, CONV)                          \
  std::int32_t TXLSStyleXFs::NAME(std::int32_t xf, TYPE value) {                     \
    const auto v = static_cast<std::uint8_t>(CONV);                                  \
    return changeFont(xf, OP, v, [&](TXLSStyleFont& f) {                             \
      if (f.FIELD == v) return false;                                                \
      f.FIELD = v;                                                                   \
      return true;                                                                   \
    });                                                                              \
  }
// Each line binds one font byte field to its memo operation and the parameter type it accepts.
PLOVA_FONT_BYTE_SETTER(deriveFontBold, Bold, opFontBold, bool, value ? 1 : 0)
PLOVA_FONT_BYTE_SETTER(deriveFontItalic, Italic, opFontItalic, bool, value ? 1 : 0)
PLOVA_FONT_BYTE_SETTER(SetFontUnderline, Underline, opFontUnderline, std::uint8_t, value)
PLOVA_FONT_BYTE_SETTER(SetFontStrikethrough, Strikethrough, opFontStrikethrough, bool, value ? 1 : 0)
PLOVA_FONT_BYTE_SETTER(SetFontOutlineFont, OutlineFont, opFontOutline, bool, value ? 1 : 0)
PLOVA_FONT_BYTE_SETTER(SetFontShadow, Shadow, opFontShadow, bool, value ? 1 : 0)
PLOVA_FONT_BYTE_SETTER(SetFontFamily, Family, opFontFamily, std::uint8_t, value)
PLOVA_FONT_BYTE_SETTER(deriveFontCharset, Charset, opFontCharset, std::uint8_t, value)
#undef PLOVA_FONT_BYTE_SETTER

std::int32_t TXLSStyleXFs::SetFontSubscript(std::int32_t xf, bool value) {
  // Turning subscript on clears superscript; turning it off leaves superscript as it was.
  return changeFont(xf, opFontSubscript, value, [&](TXLSStyleFont& f) {
    if (f.Subscript == value) return false;
    f.Subscript = value;
    if (value) f.Superscript = 0;  // never both
    return true;
  });
}

std::int32_t TXLSStyleXFs::SetFontSuperscript(std::int32_t xf, bool value) {
  // Mirror of SetFontSubscript: turning superscript on clears subscript.
  return changeFont(xf, opFontSuperscript, value, [&](TXLSStyleFont& f) {
    if (f.Superscript == value) return false;
    f.Superscript = value;
    if (value) f.Subscript = 0;
    return true;
  });
}

namespace {
// Reports a change only when the colour really differs, so an unchanged font keeps its table
// index.
bool fontColorChange(TXLSStyleFont& f, const TXLSStyleColor& c) {
  if (f.Color == c) return false;
  f.Color = c;
  return true;
}
}  // namespace

// Indexes 1 to 56 become palette entries 8 to 63 (1 gives 8), xlAutomatic becomes the automatic
// font colour, and 0 or xlNone leave the colour empty. Any other value returns the normalised XF
// at once, with nothing remembered.
std::int32_t TXLSStyleXFs::SetFontColorIndex(std::int32_t xf, int colorIndex) {
  TXLSStyleColor c;
  if (colorIndex >= 1 && colorIndex <= 56)
    c = TXLSStyleColor::Indexed(static_cast<std::uint32_t>(colorIndex + 7));
  else if (colorIndex == xlcode::xlAutomatic)
    c = TXLSStyleColor::Indexed(xlsColorAutoFont);
  else if (colorIndex != 0 && colorIndex != xlcode::xlNone)
    return norm(xf);  // not a colour index: nothing changes
  return changeFont(xf, opFontColorIndex, static_cast<std::uint32_t>(colorIndex),
                    [&](TXLSStyleFont& f) { return fontColorChange(f, c); });
}

std::int32_t TXLSStyleXFs::deriveFontColor(std::int32_t xf, std::uint32_t rgbValue) {
  // The colour is made only when the result is not remembered yet.
  return changeFont(xf, opFontColor, rgbValue,
                    [&](TXLSStyleFont& f) { return fontColorChange(f, TXLSStyleColor::RGB(rgbValue)); });
}

// The theme colour is built once, outside the lambda, and compared with the font's current colour.
std::int32_t TXLSStyleXFs::SetFontThemeColor(std::int32_t xf, std::uint32_t slot) {
  const TXLSStyleColor c = TXLSStyleColor::Theme(slot);
  return changeFont(xf, opFontTheme, slot, [&](TXLSStyleFont& f) { return fontColorChange(f, c); });
}

std::int32_t TXLSStyleXFs::SetFontTintAndShade(std::int32_t xf, double tint) {
  TXLSStyleColor probe;
  probe.SetTintAndShade(tint);  // rejects a bad tint before anything is remembered
  return changeFont(xf, opFontTint, bitsOf(tint), [&](TXLSStyleFont& f) {
    // The tint is applied to the font's own colour, so its kind (indexed, RGB or theme) stays; the
    // key is still sound because the source XF fixes that font.
    TXLSStyleColor c = f.Color;
    c.SetTintAndShade(tint);
    return fontColorChange(f, c);
  });
}

// ---- TXLSStyleXFs: number format -------------------------------------------------------------------

std::int32_t TXLSStyleXFs::SetNumberFormat(std::int32_t xf, std::u16string_view text) {
  // Looks up the format text's index and goes through SetFormatIndex, so the result is remembered
  // under opFormatIndex.
  return SetFormatIndex(xf, m_numFormats->IndexOf(text));
}

// ---- TXLSStyleXFs: alignment -----------------------------------------------------------------------

template <typename Fn>
std::int32_t TXLSStyleXFs::changeAlignment(std::int32_t xf, std::uint32_t op, std::uint64_t value, Fn&& fn) {
  // Shared body of every alignment change. Alignment is one group under uaAlignment: when the
  // values come from the parent, all seven fields are copied into the clone first, so setting one
  // field and the used bit keeps the inherited others.
  const std::int32_t a = norm(xf);
  std::int32_t r;
  if (memoHit(a, op, value, r)) return r;
  const TXLSStyleXF& s = GetAlignmentSource(a);
  auto x = cloneForChange(a);
  if (&s != &XF(a)) {
    x->HorizontalAlignment = s.HorizontalAlignment;
    x->VerticalAlignment = s.VerticalAlignment;
    x->WrapText = s.WrapText;
    x->Rotation = s.Rotation;
    x->IndentLevel = s.IndentLevel;
    x->ShrinkToFit = s.ShrinkToFit;
    x->ReadingOrder = s.ReadingOrder;
  }
  // fn always runs and the clone is always handed to the table, unlike the font, border and fill
  // paths, which skip unchanged records.
  fn(*x);
  x->UsedAttributes |= uaAlignment;
  r = internXF(a, std::move(x));
  memoStore(a, op, value, r);
  return r;
}

// Only the low three bits are kept; any alignment other than 1 or 3 also drops the indent.
std::int32_t TXLSStyleXFs::deriveHorizontalAlignment(std::int32_t xf, std::uint8_t value) {
  return changeAlignment(xf, opHAlign, value, [&](TXLSStyleXF& x) {
    x.HorizontalAlignment = value & 7;
    if (x.HorizontalAlignment != 1 && x.HorizontalAlignment != 3) x.IndentLevel = 0;  // only left/right indent
  });
}

std::int32_t TXLSStyleXFs::deriveVerticalAlignment(std::int32_t xf, std::uint8_t value) {
  // Only the low three bits of the value are stored.
  return changeAlignment(xf, opVAlign, value, [&](TXLSStyleXF& x) { x.VerticalAlignment = value & 7; });
}

std::int32_t TXLSStyleXFs::SetWrapText(std::int32_t xf, bool value) {
  return changeAlignment(xf, opWrap, value, [&](TXLSStyleXF& x) { x.WrapText = value ? 1 : 0; });
}

// The rotation byte is stored as given, with no masking.
std::int32_t TXLSStyleXFs::SetRotation(std::int32_t xf, std::uint8_t value) {
  return changeAlignment(xf, opRotation, value, [&](TXLSStyleXF& x) { x.Rotation = value; });
}

std::int32_t TXLSStyleXFs::SetIndentLevel(std::int32_t xf, std::uint8_t value) {
  // A positive indent under an alignment other than 1 or 3 switches it to 1: indent 2 on alignment
  // 2 gives alignment 1 with indent 2. Indent 0 leaves the alignment alone.
  return changeAlignment(xf, opIndent, value, [&](TXLSStyleXF& x) {
    x.IndentLevel = value;
    if (value > 0 && x.HorizontalAlignment != 1 && x.HorizontalAlignment != 3) x.HorizontalAlignment = 1;
  });
}

std::int32_t TXLSStyleXFs::SetShrinkToFit(std::int32_t xf, bool value) {
  return changeAlignment(xf, opShrink, value, [&](TXLSStyleXF& x) { x.ShrinkToFit = value ? 1 : 0; });
}

// Only the low two bits are kept.
std::int32_t TXLSStyleXFs::SetReadingOrder(std::int32_t xf, std::uint8_t value) {
  return changeAlignment(xf, opReadingOrder, value, [&](TXLSStyleXF& x) { x.ReadingOrder = value & 3; });
}

// ---- TXLSStyleXFs: borders -------------------------------------------------------------------------

template <typename Fn>
std::int32_t TXLSStyleXFs::changeBorder(std::int32_t xf, std::uint32_t op, std::uint64_t value, std::uint32_t edges,
                                        Fn&& fn) {
  // Shared body of every border change, applying fn edge by edge over the edge bits in edges.
  const std::int32_t a = norm(xf);
  // Only the six edge bits are kept, and they go into the memo key above the operation: edges 0x3
  // give op | 0x300.
  edges &= 0x3F;
  const std::uint32_t key = op | edges << 8;
  std::int32_t r;
  if (memoHit(a, key, value, r)) return r;
  std::int32_t cur = a;
  // Walks the edge bits from emLeft up to emDiagonalUp, skipping those not asked for.
  for (std::uint32_t edge = emLeft; edge <= emDiagonalUp; edge <<= 1) {
    if (!(edges & edge)) continue;
    // The border index is read again from cur on each pass, because the previous edge may already
    // have moved the XF to a new border.
    const std::int32_t bi = GetBorderIndex(cur);
    auto b = cloneAs<TXLSStyleBorder>(m_borders.Get(bi));
    if (!fn(*b, edge)) continue;
    const std::int32_t ni = m_borders.Put(bi, std::unique_ptr<THashtableKey>(b.release()));
    cur = SetBorderIndex(cur, ni);  // each edge moves the use on from the previous edge's result
  }
  // When no edge changed, cur is still a and that no-change result is remembered too.
  memoStore(a, key, value, cur);
  return cur;
}

namespace {
// The two diagonal edges share one line and differ only in their flags.
bool isDiagonal(std::uint32_t edge) { return edge == emDiagonalDown || edge == emDiagonalUp; }
std::uint8_t& flagOf(TXLSStyleBorder& b, std::uint32_t edge) {
  return edge == emDiagonalDown ? b.DiagonalDown : b.DiagonalUp;
}
std::uint8_t& otherFlagOf(TXLSStyleBorder& b, std::uint32_t edge) {
  return edge == emDiagonalDown ? b.DiagonalUp : b.DiagonalDown;
}
}  // namespace

// Sets the line style on each asked edge while keeping its weight where the style allows it.
std::int32_t TXLSStyleXFs::SetBorderLineStyle(std::int32_t xf, std::uint32_t edges, int lineStyle) {
  return changeBorder(xf, opBorderStyle, static_cast<std::uint32_t>(lineStyle), edges,
                      [&](TXLSStyleBorder& b, std::uint32_t edge) {
    TXLSStyleBorderLine& line = edgeLine(b, edge);
    // A diagonal always reports a change: xlNone clears its flag and empties the shared line only
    // when the other diagonal is off too; any other style redraws the shared line and sets the
    // flag.
    if (isDiagonal(edge)) {
      if (lineStyle == xlcode::xlNone) {
        flagOf(b, edge) = 0;
        if (!otherFlagOf(b, edge)) emptyLine(line);
      } else {
        line.LineStyle = TXLSStyleBorderLine::StyleFromLineStyle(lineStyle, TXLSStyleBorderLine::WeightOf(line.LineStyle));
        fixColorAfterStyle(line);
        flagOf(b, edge) = 1;
      }
      return true;
    }
    // A side already showing this style is left alone, so its border entry is reused.
    if (TXLSStyleBorderLine::LineStyleOf(line.LineStyle) == lineStyle) return false;
    // Setting xlNone on a side reaches the default case of StyleFromLineStyle, stores 0, and
    // fixColorAfterStyle then drops the colour.
    line.LineStyle = TXLSStyleBorderLine::StyleFromLineStyle(lineStyle, TXLSStyleBorderLine::WeightOf(line.LineStyle));
    fixColorAfterStyle(line);
    return true;
  });
}

// Sets the weight on each asked edge while keeping its style where a stored byte has both.
std::int32_t TXLSStyleXFs::SetBorderWeight(std::int32_t xf, std::uint32_t edges, int weight) {
  return changeBorder(xf, opBorderWeight, static_cast<std::uint32_t>(weight), edges,
                      [&](TXLSStyleBorder& b, std::uint32_t edge) {
    TXLSStyleBorderLine& line = edgeLine(b, edge);
    // Only a drawn side with the same weight is skipped; an undrawn side is always rewritten from
    // the weight and its current style.
    if (!isDiagonal(edge) && line.LineStyle != 0 && TXLSStyleBorderLine::WeightOf(line.LineStyle) == weight)
      return false;
    line.LineStyle = TXLSStyleBorderLine::StyleFromWeight(weight, TXLSStyleBorderLine::LineStyleOf(line.LineStyle));
    fixColorAfterStyle(line);
    // A diagonal that ends up drawn gets its flag set; if the weight yields no line, both diagonal
    // flags are cleared, since the shared line is gone for both.
    if (isDiagonal(edge)) {
      if (line.LineStyle != 0)
        flagOf(b, edge) = 1;
      else
        b.DiagonalUp = b.DiagonalDown = 0;
    }
    return true;
  });
}

// Shared body of every border colour change; key is the memo value and color the colour to apply.
std::int32_t TXLSStyleXFs::setBorderColorValue(std::int32_t xf, std::uint32_t op, std::uint64_t key,
                                               std::uint32_t edges, const TXLSStyleColor& color) {
  return changeBorder(xf, op, key, edges, [&](TXLSStyleBorder& b, std::uint32_t edge) {
    TXLSStyleBorderLine& line = edgeLine(b, edge);
    // The tint form keeps each line's own kind and value.
    TXLSStyleColor c = color;
    // For a tint, only the tint part of color is used and it is applied to each line's own colour.
    if (op == opBorderTint) {
      c = line.Color;
      c.SetTintAndShade(color.TintAndShade());
    }
    // An empty colour on a diagonal clears its flag and empties the shared line only if the other
    // diagonal is off; any other colour draws the shared line, thin if it had none, and sets the
    // flag.
    if (isDiagonal(edge)) {
      if (c.IsEmpty()) {
        flagOf(b, edge) = 0;
        if (!otherFlagOf(b, edge)) emptyLine(line);
        return true;
      }
      line.Color = c;
      if (line.LineStyle == 0) line.LineStyle = 1;
      flagOf(b, edge) = 1;
      return true;
    }
    // An unchanged colour on a side keeps its border entry; an empty colour removes the line.
    if (line.Color == c) return false;
    line.Color = c;
    if (c.IsEmpty())
      line.LineStyle = 0;
    else if (line.LineStyle == 0)
      line.LineStyle = 1;  // a colour on an edge without a line draws a thin line
    return true;
  });
}

// Uses the same 1 to 56 mapping as SetFontColorIndex, but xlAutomatic gives the automatic line
// colour, and any other value leaves the colour empty, which removes the lines rather than leaving
// them alone.
std::int32_t TXLSStyleXFs::SetBorderColorIndex(std::int32_t xf, std::uint32_t edges, int colorIndex) {
  TXLSStyleColor c;
  if (colorIndex >= 1 && colorIndex <= 56)
    c = TXLSStyleColor::Indexed(static_cast<std::uint32_t>(colorIndex + 7));
  else if (colorIndex == xlcode::xlAutomatic)
    c = TXLSStyleColor::Indexed(xlsColorAutoLine);
  return setBorderColorValue(xf, opBorderColorIndex, static_cast<std::uint32_t>(colorIndex), edges, c);
}

std::int32_t TXLSStyleXFs::SetBorderColor(std::int32_t xf, std::uint32_t edges, std::uint32_t rgbValue) {
  return setBorderColorValue(xf, opBorderColor, rgbValue, edges, TXLSStyleColor::RGB(rgbValue));
}

std::int32_t TXLSStyleXFs::SetBorderThemeColor(std::int32_t xf, std::uint32_t edges, std::uint32_t slot) {
  return setBorderColorValue(xf, opBorderTheme, slot, edges, TXLSStyleColor::Theme(slot));
}

// The probe checks the tint before anything is remembered and carries it into setBorderColorValue,
// which reads back only its TintAndShade.
std::int32_t TXLSStyleXFs::SetBorderTintAndShade(std::int32_t xf, std::uint32_t edges, double tint) {
  TXLSStyleColor probe;
  probe.SetTintAndShade(tint);
  return setBorderColorValue(xf, opBorderTint, bitsOf(tint), edges, probe);
}

// ---- TXLSStyleXFs: fills ---------------------------------------------------------------------------

template <typename Fn>
std::int32_t TXLSStyleXFs::changeFill(std::int32_t xf, std::uint32_t op, std::uint64_t value, Fn&& fn) {
  // Shared body of every fill change, with the same flow as changeFont: edit a clone of the fill
  // and store it only when fn reports a change.
  const std::int32_t a = norm(xf);
  std::int32_t r;
  if (memoHit(a, op, value, r)) return r;
  const std::int32_t fi = GetFillIndex(a);
  auto f = cloneAs<TXLSStyleFill>(m_fills.Get(fi));
  std::int32_t ni = fi;
  if (fn(*f)) ni = m_fills.Put(fi, std::unique_ptr<THashtableKey>(f.release()));
  r = SetFillIndex(a, ni);
  memoStore(a, op, value, r);
  return r;
}

// Pattern 0 resets the fill to its empty state with the automatic colours.
std::int32_t TXLSStyleXFs::SetFillPattern(std::int32_t xf, std::uint8_t pattern) {
  return changeFill(xf, opFillPattern, pattern, [&](TXLSStyleFill& f) {
    if (f.Pattern == pattern) return false;
    if (pattern == 0) {
      resetFill(f);
      return true;
    }
    // Going between solid and any other pattern swaps the colours, so the main colour stays main:
    // a solid red fill set to pattern 17 moves red to the background, which is the main side of a
    // pattern.
    const bool swap = (f.Pattern == 1) != (pattern == 1);  // the main colour changes sides
    // Only the low seven bits of the pattern are stored.
    f.Pattern = pattern & 0x7F;
    if (swap) std::swap(f.ForeColor, f.BackColor);
    return true;
  });
}

// Shared body of the fill colour setters; patternSide picks the pattern colour over the main
// colour, and resetOnEmpty lets an empty colour clear the whole fill.
std::int32_t TXLSStyleXFs::setFillColorSide(std::int32_t xf, std::uint32_t op, std::uint64_t key,
                                            const TXLSStyleColor& color, bool resetOnEmpty, bool patternSide) {
  const bool tintOnly = op == opFillTint || op == opPatTint;
  return changeFill(xf, op, key, [&](TXLSStyleFill& f) {
    if (resetOnEmpty && color.IsEmpty()) {
      resetFill(f);
      return true;
    }
    // The side not being set takes the old value of the side being set, before the new colour or
    // tint is written over it.
    if (f.Pattern == 0) {
      // A fill without a pattern becomes solid; the side not being set starts as the one being set.
      f.Pattern = 1;
      if (patternSide)
        f.ForeColor = f.BackColor;
      else
        f.BackColor = f.ForeColor;
    }
    TXLSStyleColor& target = patternSide ? patternColor(f) : mainColor(f);
    // The tint setters only replace the tint, so the target keeps its own colour kind.
    if (tintOnly)
      target.SetTintAndShade(color.TintAndShade());
    else
      target = color;
    return true;
  });
}

std::int32_t TXLSStyleXFs::SetFillColorIndex(std::int32_t xf, std::uint32_t biffIndex) {
  // The full index is the memo value, while only its low seven bits make the colour; an empty
  // colour resets the fill.
  return setFillColorSide(xf, opFillColorIndex, biffIndex, TXLSStyleColor::Indexed(biffIndex & 0x7F), true, false);
}
std::int32_t TXLSStyleXFs::SetFillColor(std::int32_t xf, std::uint32_t rgbValue) {
  // An RGB colour is never a reset: it always leaves a pattern, solid when there was none.
  return setFillColorSide(xf, opFillColor, rgbValue, TXLSStyleColor::RGB(rgbValue), false, false);
}
std::int32_t TXLSStyleXFs::SetFillThemeColor(std::int32_t xf, std::uint32_t slot) {
  return setFillColorSide(xf, opFillTheme, slot, TXLSStyleColor::Theme(slot), false, false);
}
std::int32_t TXLSStyleXFs::SetFillTintAndShade(std::int32_t xf, double tint) {
  TXLSStyleColor probe;
  probe.SetTintAndShade(tint);
  // The probe rejects a bad tint before the memo sees it and carries the tint to setFillColorSide.
  return setFillColorSide(xf, opFillTint, bitsOf(tint), probe, false, false);
}
std::int32_t TXLSStyleXFs::SetFillPatternColorIndex(std::int32_t xf, std::uint32_t biffIndex) {
  // Same as SetFillColorIndex but for the pattern side.
  return setFillColorSide(xf, opPatColorIndex, biffIndex, TXLSStyleColor::Indexed(biffIndex & 0x7F), true, true);
}
std::int32_t TXLSStyleXFs::SetFillPatternColor(std::int32_t xf, std::uint32_t rgbValue) {
  return setFillColorSide(xf, opPatColor, rgbValue, TXLSStyleColor::RGB(rgbValue), false, true);
}
std::int32_t TXLSStyleXFs::SetFillPatternThemeColor(std::int32_t xf, std::uint32_t slot) {
  return setFillColorSide(xf, opPatTheme, slot, TXLSStyleColor::Theme(slot), false, true);
}
// As SetFillTintAndShade, but the tint goes on the pattern side.
std::int32_t TXLSStyleXFs::SetFillPatternTintAndShade(std::int32_t xf, double tint) {
  TXLSStyleColor probe;
  probe.SetTintAndShade(tint);
  return setFillColorSide(xf, opPatTint, bitsOf(tint), probe, false, true);
}

// ---- TXLSStyleXFs: save preparation ----------------------------------------------------------------

std::unique_ptr<THashtableKey> TXLSStyleXFs::ConvertedKey(std::int32_t index) const {
  // While a target version is set, the font, border and fill indexes become their written numbers;
  // the font index also skips the missing number 4.
  auto x = cloneAs<TXLSStyleXF>(Get(index));
  if (TargetVersion() != 0) {
    x->FontIndex = m_fonts.WrittenFontIndex(x->FontIndex);
    x->BorderIndex = m_borders.WrittenNumber(x->BorderIndex);
    x->FillIndex = m_fills.WrittenNumber(x->FillIndex);
  }
  return x;
}

// Sets the target version on all four tables, so each ConvertedKey produces written values for the
// whole save.
void TXLSStyleXFs::PrepareForSave(std::uint16_t version) {
  TXLSObjectKeyList* tables[] = {&m_fonts, &m_borders, &m_fills, this};
  for (TXLSObjectKeyList* t : tables) t->SetTargetVersion(version);
  // Only XFs in use add references, so a font, border or fill referred to only by unused XFs gets
  // no reference from them.
  m_fonts.ResetRefs();
  m_borders.ResetRefs();
  m_fills.ResetRefs();
  for (std::int32_t i = 0; i < Count(); ++i) {
    if (!IsUsed(i)) continue;
    const TXLSStyleXF& x = XF(i);
    m_fonts.AddRef(x.FontIndex);
    m_borders.AddRef(x.BorderIndex);
    m_fills.AddRef(x.FillIndex);
  }
  try {
    // The XF table comes last, after the three tables whose written numbers its ConvertedKey
    // reads.
    for (TXLSObjectKeyList* t : tables) {
      t->BuildUniqueIndex();
      t->CreateReferredList();
      t->DropUniqueIndex();
    }
  } catch (...) {
    // On failure, every table drops its unique index and goes back to version 0, so later edits
    // again see the stored values before the exception is rethrown.
    for (TXLSObjectKeyList* t : tables) {
      t->DropUniqueIndex();
      t->SetTargetVersion(0);
    }
    throw;
  }
  // After a successful save, ConvertedKey again returns the stored values unchanged.
  for (TXLSObjectKeyList* t : tables) t->SetTargetVersion(0);
}

}  // namespace plova::xls
