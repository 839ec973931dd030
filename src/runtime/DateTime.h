#pragma once
// Dates and times as day serials: a double counting days from 1899-12-30 (serial 0); the fraction is the
// time of day. A negative serial counts whole days backwards while its fraction still runs forward from
// midnight: -1.25 is 1899-12-29 06:00.

#include <string>
#include <string_view>

#include "runtime/FormatSettings.h"

namespace plova::rt {

using TDateTime = double;

constexpr double HoursPerDay = 24;
constexpr double MinsPerDay = 24 * 60;
constexpr double SecsPerDay = 24 * 60 * 60;
constexpr double MSecsPerDay = 24.0 * 60 * 60 * 1000;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

/// Serial of a calendar date (year 1..9999). Fails with EConvertError "Invalid argument to date encode".
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
/// Year, month and day are 0 for a serial before the year 1 or far outside the calendar.
void DecodeDate(TDateTime value, int& year, int& month, int& day);

/// Fraction of a day. Fails with EConvertError "Invalid argument to time encode".
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec,
                    int& msec);

/// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);

/// Local date and time of the clock.
TDateTime Now();
TDateTime Date();
TDateTime Time();

/// Formats @p value by @p pattern. Letters are case-insensitive:
///  y yy yyyy  year (yy two digits; one or three y as yy/yyyy)    m mm mmm mmmm  month / name
///  d dd       day                    ddd dddd  day name           ddddd dddddd short / long date
///  h hh       hour                   n nn      minute             s ss  second     z zzz  millisecond
///  m, mm right after h/hh (blanks and separators between allowed) mean minutes.
///  am/pm a/p  12-hour clock with am/pm (case kept)   ampm  12-hour clock, TimeAMString/TimePMString
///  c  short date, then long time when the time is not midnight    t tt  short / long time
///  /  the date separator   :  the time separator   '...' "..."  literal text; any other character itself.
/// Fails with EConvertError "'<serial>' is not a valid date and time" for a serial outside the years
/// 1 to 9999 (or not a number).
std::u16string FormatDateTime(std::u16string_view pattern, TDateTime value,
                              const FormatSettings& settings = formatSettings());

std::u16string DateToStr(TDateTime value, const FormatSettings& settings = formatSettings());
std::u16string TimeToStr(TDateTime value, const FormatSettings& settings = formatSettings());
std::u16string DateTimeToStr(TDateTime value, const FormatSettings& settings = formatSettings());

/// Reads a date typed in the order of ShortDateFormat (day, month, year) separated by DateSeparator.
/// Fails with EConvertError "'<text>' is not a valid date".
TDateTime StrToDate(std::u16string_view text, const FormatSettings& settings = formatSettings());
bool TryStrToDate(std::u16string_view text, TDateTime& result,
                  const FormatSettings& settings = formatSettings());

/// Reads a time "h[:n[:s[.z]]]" with the TimeSeparator and an optional AM/PM marker.
/// Fails with EConvertError "'<text>' is not a valid time".
TDateTime StrToTime(std::u16string_view text, const FormatSettings& settings = formatSettings());
bool TryStrToTime(std::u16string_view text, TDateTime& result,
                  const FormatSettings& settings = formatSettings());

/// A date, optionally followed by a blank and a time. Fails with "'<text>' is not a valid date and time".
TDateTime StrToDateTime(std::u16string_view text, const FormatSettings& settings = formatSettings());
bool TryStrToDateTime(std::u16string_view text, TDateTime& result,
                      const FormatSettings& settings = formatSettings());

} // namespace plova::rt
