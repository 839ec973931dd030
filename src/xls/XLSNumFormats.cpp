#include "xls/XLSNumFormats.h"

#include "runtime/FormatSettings.h"

namespace plova::xls {

namespace {

const std::u16string kEmpty;

// Built-in number formats of BIFF8 (indices not listed are empty; 14 and 22 follow the process-wide
// patterns and are filled in by the constructor).
struct Builtin {
  std::int32_t index;
  const char16_t* text;
};
constexpr Builtin kBuiltins[] = {
    {0, u"General"},
    {1, u"0"},
    {2, u"0.00"},
    {3, u"#,##0"},
    {4, u"#,##0.00"},
    {5, u"\"$\"#,##0_);(\"$\"#,##0)"},
    {6, u"\"$\"#,##0_);[Red](\"$\"#,##0)"},
    {7, u"\"$\"#,##0.00_);(\"$\"#,##0.00)"},
    {8, u"\"$\"#,##0.00_);[Red](\"$\"#,##0.00)"},
    {9, u"0%"},
    {10, u"0.00%"},
    {11, u"0.00E+00"},
    {12, u"# ?/?"},
    {13, u"# ?\?/?\?"},
    {15, u"D-MMM-YY"},
    {16, u"D-MMM"},
    {17, u"MMM-YY"},
    {18, u"h:mm AM/PM"},
    {19, u"h:mm:ss AM/PM"},
    {20, u"h:mm"},
    {21, u"h:mm:ss"},
    {37, u"#,##0_);(#,##0)"},
    {38, u"#,##0_);[Red](#,##0)"},
    {39, u"#,##0.00_);(#,##0.00)"},
    {40, u"#,##0.00_);[Red](#,##0.00)"},
    {41, u"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)"},
    {42, u"_(\"$\"* #,##0_);_(\"$\"* (#,##0);_(\"$\"* \"-\"_);_(@_)"},
    {43, u"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)"},
    {44, u"_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00);_(\"$\"* \"-\"??_);_(@_)"},
    {45, u"mm:ss"},
    {46, u"[h]:mm:ss"},
    {47, u"mm:ss.0"},
    {48, u"##0.0E+0"},
    {49, u"@"},
};
constexpr std::int32_t kBuiltinCount = 50;

char16_t upper(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 32);
  return c;
}

std::u16string upperCase(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = upper(c);
  return out;
}

std::u16string replaceAll(std::u16string s, std::u16string_view from, std::u16string_view to) {
  for (std::size_t pos = s.find(from); pos != std::u16string::npos; pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
  return s;
}

}  // namespace

TXLSNumFormatList::TXLSNumFormatList()
    : TXLSNumFormatList(rt::formatSettings().ShortDateFormat, rt::formatSettings().ShortTimeFormat) {}

TXLSNumFormatList::TXLSNumFormatList(std::u16string_view shortDate, std::u16string_view shortTime)
    : m_builtin(kBuiltinCount) {
  for (const Builtin& b : kBuiltins) m_builtin[static_cast<std::size_t>(b.index)] = b.text;
  m_builtin[14] = upperCase(shortDate);
  m_builtin[22] = m_builtin[14] + u" " + replaceAll(std::u16string(shortTime), u"AMPM", u"AM/PM");
  // The first text wins when two indices share one (index 22 may equal another built-in by chance).
  for (std::int32_t i = 0; i < kBuiltinCount; ++i)
    if (!m_builtin[static_cast<std::size_t>(i)].empty()) m_builtinIndex.emplace(m_builtin[static_cast<std::size_t>(i)], i);
  m_dateFlags.assign(static_cast<std::size_t>(FirstUserIndex), 0);
  for (std::int32_t i = 14; i <= 22; ++i) m_dateFlags[static_cast<std::size_t>(i)] = 1;
  for (std::int32_t i = 45; i <= 47; ++i) m_dateFlags[static_cast<std::size_t>(i)] = 1;
}

bool TXLSNumFormatList::IsDateFormatText(std::u16string_view text) {
  // Two equal neighbours among D, M, Y, H, S in either case.
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char16_t c = upper(text[i]);
    if (c == upper(text[i - 1]) && (c == u'D' || c == u'M' || c == u'Y' || c == u'H' || c == u'S')) return true;
  }
  return false;
}

void TXLSNumFormatList::setDateFlag(std::int32_t index) {
  if (index < 0) return;
  if (static_cast<std::size_t>(index) >= m_dateFlags.size()) m_dateFlags.resize(static_cast<std::size_t>(index) + 1, 0);
  m_dateFlags[static_cast<std::size_t>(index)] = 1;
}

std::int32_t TXLSNumFormatList::Find(std::u16string_view text) const {
  if (auto it = m_ownIndex.find(text); it != m_ownIndex.end()) return it->second;
  if (auto it = m_builtinIndex.find(text); it != m_builtinIndex.end()) return it->second;
  return -1;
}

std::int32_t TXLSNumFormatList::IndexOf(std::u16string_view text) {
  // The same text is usually asked for many times in a row; its index never changes meaning.
  if (m_lastIndex >= 0 && text == m_lastText) return m_lastIndex;
  const std::int32_t index = lookupOrAdd(text);
  m_lastText.assign(text);
  m_lastIndex = index;
  return index;
}

std::int32_t TXLSNumFormatList::lookupOrAdd(std::u16string_view text) {
  if (auto it = m_ownIndex.find(text); it != m_ownIndex.end()) {
    if (!IsDateFormat(it->second) && IsDateFormatText(text)) setDateFlag(it->second);
    return it->second;
  }
  if (auto it = m_builtinIndex.find(text); it != m_builtinIndex.end()) return it->second;
  const std::int32_t index = m_nextFree++;
  SetOwn(index, std::u16string(text));
  if (IsDateFormatText(text)) setDateFlag(index);
  return index;
}

void TXLSNumFormatList::SetOwn(std::int32_t index, std::u16string text) {
  if (index < 0) return;
  m_lastIndex = -1;
  if (static_cast<std::size_t>(index) >= m_own.size()) m_own.resize(static_cast<std::size_t>(index) + 1);
  std::u16string& slot = m_own[static_cast<std::size_t>(index)];
  if (!slot.empty()) {
    auto it = m_ownIndex.find(slot);
    if (it != m_ownIndex.end() && it->second == index) m_ownIndex.erase(it);
  }
  slot = std::move(text);
  if (!slot.empty()) m_ownIndex.emplace(slot, index);
  if (index >= m_nextFree) m_nextFree = index + 1;
}

const std::u16string& TXLSNumFormatList::OwnText(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_own.size()) return kEmpty;
  return m_own[static_cast<std::size_t>(index)];
}

const std::u16string& TXLSNumFormatList::BuiltinText(std::int32_t index) const {
  if (index < 0 || index >= kBuiltinCount) return kEmpty;
  return m_builtin[static_cast<std::size_t>(index)];
}

std::u16string TXLSNumFormatList::Text(std::int32_t index) const {
  const std::u16string& own = OwnText(index);
  if (!own.empty()) return own;
  if (index < FirstUserIndex) return BuiltinText(index);
  return {};
}

bool TXLSNumFormatList::IsDateFormat(std::int32_t index) const {
  return index >= 0 && static_cast<std::size_t>(index) < m_dateFlags.size() && m_dateFlags[static_cast<std::size_t>(index)];
}

}  // namespace plova::xls
