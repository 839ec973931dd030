#pragma once
// Number formats of a workbook: the built-in formats 0..49 and the workbook's own formats (164 onward).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plova::xls {

/// Index -> format text for the workbook's own formats, with a text -> index hash (case-sensitive), the next
/// free index, a built-in table of the same shape and a date flag per index.
class TXLSNumFormatList {
public:
  /// First index handed out to a workbook's own formats.
  static constexpr std::int32_t FirstUserIndex = 164;

  /// Builds the built-in table from the process-wide short date and short time patterns
  /// (plova::rt::formatSettings()) as they are now.
  TXLSNumFormatList();
  /// Builds the built-in table from the given patterns (index 14: shortDate in upper case; index 22: that,
  /// a space and shortTime with every "AMPM" replaced by "AM/PM").
  TXLSNumFormatList(std::u16string_view shortDate, std::u16string_view shortTime);

  /// Index of a format text: the own list's index, else the built-in index, else the text is appended at
  /// the next free index. Own and new texts get the date flag when they are date or time formats.
  std::int32_t IndexOf(std::u16string_view text);
  /// Index of a format text without adding it; -1 when neither list holds it.
  std::int32_t Find(std::u16string_view text) const;
  /// Text of an index: the own text when not empty, else below 164 the built-in text, else empty.
  std::u16string Text(std::int32_t index) const;
  /// The workbook's own text at index (empty when it has none); FORMAT records are written for these.
  const std::u16string& OwnText(std::int32_t index) const;
  /// The built-in text at index (empty outside the table).
  const std::u16string& BuiltinText(std::int32_t index) const;
  /// Puts a text into the own list at a given index (laying down defaults).
  void SetOwn(std::int32_t index, std::u16string text);

  bool IsDateFormat(std::int32_t index) const;
  /// Next free index for a new own format (164 in a new workbook).
  std::int32_t NextFreeIndex() const { return m_nextFree; }

  /// True when the upper-cased text contains "DD", "MM", "YY", "HH" or "SS".
  static bool IsDateFormatText(std::u16string_view text);

private:
  void setDateFlag(std::int32_t index);
  std::int32_t lookupOrAdd(std::u16string_view text);
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view s) const noexcept { return std::hash<std::u16string_view>{}(s); }
  };
  std::vector<std::u16string> m_own;
  std::unordered_map<std::u16string, std::int32_t, Hash, std::equal_to<>> m_ownIndex;
  std::vector<std::u16string> m_builtin;
  std::unordered_map<std::u16string, std::int32_t, Hash, std::equal_to<>> m_builtinIndex;
  std::vector<std::uint8_t> m_dateFlags;
  std::int32_t m_nextFree = FirstUserIndex;
  std::u16string m_lastText;   ///< last text IndexOf mapped, with its index (-1: none)
  std::int32_t m_lastIndex = -1;
};

}  // namespace plova::xls
