#pragma once
// Process-wide date, time and number formats.
//
// Every conversion of a date, time or number to or from text that names no pattern of its own reads
// formatSettings(). It starts as systemDefaultFormatSettings() and the main window changes it when it is
// shown. Only the user-interface thread changes it.

#include <string>

namespace plova::rt {

struct FormatSettings {
    char16_t DateSeparator = u'/';
    char16_t TimeSeparator = u':';
    char16_t DecimalSeparator = u'.';
    char16_t ThousandSeparator = u',';
    std::u16string ShortDateFormat = u"M/d/yyyy";
    std::u16string LongDateFormat = u"dddd, MMMM d, yyyy";
    std::u16string ShortTimeFormat = u"h:mm AMPM";
    std::u16string LongTimeFormat = u"h:mm:ss AMPM";
    std::u16string TimeAMString = u"AM";
    std::u16string TimePMString = u"PM";
    /// Two-digit years in StrToDate: a year below 100 typed with one or two digits is put into the
    /// hundred years that ends this many years after the current year (0 turns this off: the year is
    /// taken as typed).
    int TwoDigitYearCenturyWindow = 50;

    bool operator==(const FormatSettings&) const = default;
};

/// The settings of the system's default locale: LC_TIME and LC_NUMERIC of the environment ("" locale),
/// read without changing the process locale; the C/POSIX locale (or a locale that cannot be loaded)
/// gives the defaults of a US English system.
FormatSettings systemDefaultFormatSettings();

/// Maps the C library patterns of one locale onto FormatSettings. Exposed for tests.
/// @param dFmt  nl_langinfo(D_FMT), e.g. "%d.%m.%Y"
/// @param tFmt  nl_langinfo(T_FMT), e.g. "%H:%M:%S"
/// @param tFmtAmPm nl_langinfo(T_FMT_AMPM), e.g. "%I:%M:%S %p" (may be empty)
/// @param am, pm nl_langinfo(AM_STR/PM_STR) (may be empty)
/// @param radix, thousands nl_langinfo(RADIXCHAR/THOUSEP), UTF-8 (may be empty)
FormatSettings formatSettingsFromPosix(const std::string& dFmt, const std::string& tFmt,
                                       const std::string& tFmtAmPm, const std::string& am,
                                       const std::string& pm, const std::string& radix,
                                       const std::string& thousands);

/// The settings of the named locale (e.g. "de_DE.UTF-8"); false when that locale is not installed.
bool formatSettingsForLocale(const std::string& localeName, FormatSettings& out);

/// The one process-wide current instance; initialised from systemDefaultFormatSettings() on first use.
FormatSettings& formatSettings();

} // namespace plova::rt
