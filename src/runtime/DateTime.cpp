#include "runtime/DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "runtime/Exceptions.h"
#include "runtime/Numbers.h"

namespace plova::rt {

namespace {

// Days from 0001-01-01 (day 1) to 1899-12-30, the serial origin.
constexpr int kDateDelta = 693594;
constexpr int kMSecsPerDay = 86400000;

constexpr const char16_t* kShortMonthNames[12] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                  u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
constexpr const char16_t* kLongMonthNames[12] = {u"January", u"February", u"March",     u"April",
                                                 u"May",     u"June",     u"July",      u"August",
                                                 u"September", u"October", u"November", u"December"};
constexpr const char16_t* kShortDayNames[7] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
constexpr const char16_t* kLongDayNames[7] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                              u"Thursday", u"Friday", u"Saturday"};

constexpr int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                   {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// A serial split into whole days counted from 0001-01-01 (day 1) and milliseconds since midnight.
// The day is the serial truncated towards zero; the time is the fraction's magnitude, so that negative
// serials keep a time of day that runs forward from midnight.
struct TimeStamp {
    int64_t date;
    int time;
};

// Days from 0001-01-01 (day 1) to 9999-12-31.
constexpr int64_t kMaxDate = 3652059;

TimeStamp toTimeStamp(TDateTime value)
{
    // Far outside the calendar (or not a number): day 0, which decodes to year, month and day 0.
    if (!(std::fabs(value) < 1e8))
        return {0, 0};
    double whole = 0;
    const double frac = std::modf(value, &whole);
    int64_t date = static_cast<int64_t>(whole) + kDateDelta;
    int64_t ms = std::llround(std::fabs(frac) * kMSecsPerDay);
    if (ms >= kMSecsPerDay) {  // rounded up to the next midnight
        ms -= kMSecsPerDay;
        date += value < 0 ? -1 : 1;
    }
    return {date, static_cast<int>(ms)};
}

void appendNumber(std::u16string& out, int64_t value, int digits)
{
    std::u16string text;
    uint64_t v = value < 0 ? uint64_t(-value) : uint64_t(value);
    do {
        text.insert(text.begin(), char16_t(u'0' + v % 10));
        v /= 10;
    } while (v);
    while (int(text.size()) < digits)
        text.insert(text.begin(), u'0');
    if (value < 0)
        text.insert(text.begin(), u'-');
    out += text;
}

char16_t upper(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

bool startsWithNoCase(std::u16string_view text, size_t pos, std::u16string_view prefix)
{
    if (pos + prefix.size() > text.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (upper(text[pos + i]) != upper(prefix[i]))
            return false;
    return true;
}

class DateFormatter {
public:
    DateFormatter(TDateTime value, const FormatSettings& settings) : m_settings(settings)
    {
        DecodeDateTime(value, m_year, m_month, m_day, m_hour, m_min, m_sec, m_msec);
        m_dow = DayOfWeek(value);
    }

    void append(std::u16string_view format, int depth = 0)
    {
        // Patterns that name other patterns (c, t, ddddd) go at most two levels deep, so that a
        // pattern naming itself cannot recurse without end.
        if (depth >= 2)
            return;
        char16_t lastToken = u' ';
        size_t p = 0;
        const size_t n = format.size();
        while (p < n) {
            const char16_t starter = format[p];
            ++p;
            char16_t token = upper(starter);
            if (token >= u'A' && token <= u'Z') {
                if (token == u'M' && lastToken == u'H')
                    token = u'N';
                lastToken = token;
            }
            auto count = [&]() {
                size_t start = p - 1;
                while (p < n && format[p] == starter)
                    ++p;
                return int(p - start);
            };
            switch (token) {
            case u'Y': {
                const int c = count();
                if (c <= 2)
                    appendNumber(m_out, m_year % 100, 2);
                else
                    appendNumber(m_out, m_year, 4);
                break;
            }
            case u'M': {
                const int c = count();
                if (c <= 2)
                    appendNumber(m_out, m_month, c);
                else if (c == 3)
                    m_out += kShortMonthNames[m_month - 1];
                else
                    m_out += kLongMonthNames[m_month - 1];
                break;
            }
            case u'D': {
                const int c = count();
                if (c <= 2)
                    appendNumber(m_out, m_day, c);
                else if (c == 3)
                    m_out += kShortDayNames[m_dow - 1];
                else if (c == 4)
                    m_out += kLongDayNames[m_dow - 1];
                else if (c == 5)
                    append(m_settings.ShortDateFormat, depth + 1);
                else
                    append(m_settings.LongDateFormat, depth + 1);
                break;
            }
            case u'H': {
                const int c = std::min(count(), 2);
                int h = m_hour;
                if (twelveHourClockAhead(format, p)) {
                    if (h == 0)
                        h = 12;
                    else if (h > 12)
                        h -= 12;
                }
                appendNumber(m_out, h, c);
                break;
            }
            case u'N':
                appendNumber(m_out, m_min, std::min(count(), 2));
                break;
            case u'S':
                appendNumber(m_out, m_sec, std::min(count(), 2));
                break;
            case u'Z':
                appendNumber(m_out, m_msec, std::min(count(), 3));
                break;
            case u'T':
                append(count() == 1 ? m_settings.ShortTimeFormat : m_settings.LongTimeFormat, depth + 1);
                break;
            case u'C':
                count();
                append(m_settings.ShortDateFormat, depth + 1);
                if (m_hour != 0 || m_min != 0 || m_sec != 0) {
                    m_out += u' ';
                    append(m_settings.LongTimeFormat, depth + 1);
                }
                break;
            case u'A': {
                const size_t at = p - 1;
                const bool pm = m_hour >= 12;
                if (startsWithNoCase(format, at, u"AM/PM")) {
                    m_out += format.substr(pm ? at + 3 : at, 2);
                    p = at + 5;
                } else if (startsWithNoCase(format, at, u"A/P")) {
                    m_out += format[pm ? at + 2 : at];
                    p = at + 3;
                } else if (startsWithNoCase(format, at, u"AMPM")) {
                    m_out += pm ? m_settings.TimePMString : m_settings.TimeAMString;
                    p = at + 4;
                } else if (startsWithNoCase(format, at, u"AAAA")) {
                    m_out += kLongDayNames[m_dow - 1];
                    p = at + 4;
                } else if (startsWithNoCase(format, at, u"AAA")) {
                    m_out += kShortDayNames[m_dow - 1];
                    p = at + 3;
                } else {
                    m_out += starter;
                }
                break;
            }
            case u'/':
                if (m_settings.DateSeparator != 0)
                    m_out += m_settings.DateSeparator;
                break;
            case u':':
                if (m_settings.TimeSeparator != 0)
                    m_out += m_settings.TimeSeparator;
                break;
            case u'\'':
            case u'"': {
                const size_t close = format.find(starter, p);
                const size_t end = close == std::u16string_view::npos ? n : close;
                m_out += format.substr(p, end - p);
                p = close == std::u16string_view::npos ? n : close + 1;
                break;
            }
            default:
                m_out += starter;
                break;
            }
        }
    }

    std::u16string take() { return std::move(m_out); }

private:
    // The hour uses the 12-hour clock when an am/pm marker follows before the next hour letter
    // (markers inside quotes do not count).
    static bool twelveHourClockAhead(std::u16string_view format, size_t p)
    {
        bool quoted = false;
        for (; p < format.size(); ++p) {
            const char16_t c = format[p];
            if (c == u'\'' || c == u'"') {
                quoted = !quoted;
            } else if (!quoted && (c == u'A' || c == u'a')) {
                return startsWithNoCase(format, p, u"AM/PM") || startsWithNoCase(format, p, u"A/P")
                       || startsWithNoCase(format, p, u"AMPM");
            } else if (!quoted && (c == u'H' || c == u'h')) {
                return false;
            }
        }
        return false;
    }

    const FormatSettings& m_settings;
    std::u16string m_out;
    int m_year, m_month, m_day, m_hour, m_min, m_sec, m_msec, m_dow;
};

// ---- scanning, as the runtime reads dates and times typed by users ----

struct Scanner {
    std::u16string_view s;
    size_t pos = 0;

    void blanks()
    {
        while (pos < s.size() && s[pos] == u' ')
            ++pos;
    }
    bool atEnd() const { return pos >= s.size(); }
    // Up to four significant digits are taken; further digits end the number.
    bool number(int& value, int& length)
    {
        blanks();
        const size_t start = pos;
        int v = 0;
        while (pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9' && v < 1000) {
            v = v * 10 + (s[pos] - u'0');
            ++pos;
        }
        length = int(pos - start);
        if (length == 0)
            return false;
        value = v;
        return true;
    }
    bool character(char16_t c)
    {
        blanks();
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    bool text(std::u16string_view word)
    {
        blanks();
        if (word.empty() || !startsWithNoCase(s, pos, word))
            return false;
        pos += word.size();
        return true;
    }
};

enum class DateOrder { MDY, DMY, YMD };

DateOrder dateOrder(std::u16string_view format)
{
    for (char16_t c : format) {
        switch (upper(c)) {
        case u'E':
        case u'Y': return DateOrder::YMD;
        case u'M': return DateOrder::MDY;
        case u'D': return DateOrder::DMY;
        default: break;
        }
    }
    return DateOrder::MDY;
}

int currentYear()
{
    int y, m, d;
    DecodeDate(Date(), y, m, d);
    return y;
}

bool scanDate(Scanner& sc, TDateTime& result, const FormatSettings& settings)
{
    const DateOrder order = dateOrder(settings.ShortDateFormat);
    int n1, n2, n3, l1, l2, l3;
    if (!(sc.number(n1, l1) && sc.character(settings.DateSeparator) && sc.number(n2, l2)))
        return false;
    int y, m, d;
    if (sc.character(settings.DateSeparator)) {
        if (!sc.number(n3, l3))
            return false;
        int yearLength = l3;
        switch (order) {
        case DateOrder::MDY: y = n3, m = n1, d = n2; break;
        case DateOrder::DMY: y = n3, m = n2, d = n1; break;
        case DateOrder::YMD: y = n1, m = n2, d = n3, yearLength = l1; break;
        }
        if (yearLength <= 2) {
            const int centuryBase = currentYear() - settings.TwoDigitYearCenturyWindow;
            y += centuryBase / 100 * 100;
            if (settings.TwoDigitYearCenturyWindow > 0 && y < centuryBase)
                y += 100;
        }
    } else {
        y = currentYear();
        if (order == DateOrder::DMY)
            d = n1, m = n2;
        else
            m = n1, d = n2;
    }
    sc.blanks();
    return TryEncodeDate(y, m, d, result);
}

bool scanTime(Scanner& sc, TDateTime& result, const FormatSettings& settings)
{
    auto marker = [&]() {
        if (sc.text(settings.TimeAMString) || sc.text(u"AM"))
            return 0;
        if (sc.text(settings.TimePMString) || sc.text(u"PM"))
            return 12;
        return -1;
    };
    int baseHour = marker();
    int hour, min = 0, sec = 0, msec = 0, len;
    if (!sc.number(hour, len))
        return false;
    if (sc.character(settings.TimeSeparator)) {
        if (!sc.number(min, len))
            return false;
        if (sc.character(settings.TimeSeparator)) {
            if (!sc.number(sec, len))
                return false;
            if (sc.character(settings.DecimalSeparator) && !sc.number(msec, len))
                return false;
        }
    }
    if (baseHour < 0)
        baseHour = marker();
    if (baseHour >= 0) {
        if (hour == 0 || hour > 12)
            return false;
        if (hour == 12)
            hour = 0;
        hour += baseHour;
    }
    sc.blanks();
    return TryEncodeTime(hour, min, sec, msec, result);
}

TDateTime combine(TDateTime date, TDateTime time)
{
    return date >= 0 ? date + time : date - time;
}

} // namespace

bool IsLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month)
{
    if (month < 1 || month > 12)
        return 0;
    return kMonthDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    int dayOfYear = day;
    for (int i = 1; i < month; ++i)
        dayOfYear += DaysInMonth(year, i);
    const int64_t y = year - 1;
    result = double(y * 365 + y / 4 - y / 100 + y / 400 + dayOfYear - kDateDelta);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime result;
    if (!TryEncodeDate(year, month, day, result))
        throw EConvertError("Invalid argument to date encode");
    return result;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    int64_t t = toTimeStamp(value).date;
    if (t <= 0) {
        year = month = day = 0;
        return;
    }
    // The proleptic Gregorian calendar in 400-, 100-, 4- and 1-year cycles, from 0001-01-01.
    constexpr int64_t d1 = 365, d4 = d1 * 4 + 1, d100 = d4 * 25 - 1, d400 = d100 * 4 + 1;
    --t;
    int64_t y = 1;
    y += (t / d400) * 400;
    t %= d400;
    int64_t i = t / d100;
    int64_t d = t % d100;
    if (i == 4) {
        --i;
        d += d100;
    }
    y += i * 100;
    y += (d / d4) * 4;
    d %= d4;
    i = d / d1;
    d %= d1;
    if (i == 4) {
        --i;
        d += d1;
    }
    y += i;
    year = int(y);
    int m = 1;
    while (d >= DaysInMonth(year, m)) {
        d -= DaysInMonth(year, m);
        ++m;
    }
    month = m;
    day = int(d) + 1;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    result = double((hour * 3600000) + (min * 60000) + (sec * 1000) + msec) / kMSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime result;
    if (!TryEncodeTime(hour, min, sec, msec, result))
        throw EConvertError("Invalid argument to time encode");
    return result;
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec)
{
    int ms = toTimeStamp(value).time;
    hour = ms / 3600000;
    ms %= 3600000;
    min = ms / 60000;
    ms %= 60000;
    sec = ms / 1000;
    msec = ms % 1000;
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec,
                    int& msec)
{
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
}

int DayOfWeek(TDateTime value)
{
    const int64_t date = toTimeStamp(value).date;
    return int(((date % 7) + 7) % 7) + 1;
}

TDateTime Now()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return combine(EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                   EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), int(ms)));
}

TDateTime Date()
{
    return std::trunc(Now());
}

TDateTime Time()
{
    const TDateTime now = Now();
    return now - std::trunc(now);
}

std::u16string FormatDateTime(std::u16string_view pattern, TDateTime value, const FormatSettings& settings)
{
    // Month and day names exist only for days of the calendar: anything else is refused, not formatted
    // with made-up fields.
    const int64_t day = toTimeStamp(value).date;
    if (day < 1 || day > kMaxDate)
        throw EConvertError(formatMessage(u"'%s' is not a valid date and time", FloatToStr(value, settings)));
    DateFormatter f(value, settings);
    if (pattern.empty())
        f.append(u"C");
    else
        f.append(pattern);
    return f.take();
}

std::u16string DateToStr(TDateTime value, const FormatSettings& settings)
{
    return FormatDateTime(u"ddddd", value, settings);
}

std::u16string TimeToStr(TDateTime value, const FormatSettings& settings)
{
    return FormatDateTime(u"tt", value, settings);
}

std::u16string DateTimeToStr(TDateTime value, const FormatSettings& settings)
{
    return FormatDateTime(u"c", value, settings);
}

bool TryStrToDate(std::u16string_view text, TDateTime& result, const FormatSettings& settings)
{
    Scanner sc{text};
    TDateTime value;
    if (!scanDate(sc, value, settings) || !sc.atEnd())
        return false;
    result = value;
    return true;
}

TDateTime StrToDate(std::u16string_view text, const FormatSettings& settings)
{
    TDateTime result;
    if (!TryStrToDate(text, result, settings))
        throw EConvertError(formatMessage(u"'%s' is not a valid date", text));
    return result;
}

bool TryStrToTime(std::u16string_view text, TDateTime& result, const FormatSettings& settings)
{
    Scanner sc{text};
    TDateTime value;
    if (!scanTime(sc, value, settings) || !sc.atEnd())
        return false;
    result = value;
    return true;
}

TDateTime StrToTime(std::u16string_view text, const FormatSettings& settings)
{
    TDateTime result;
    if (!TryStrToTime(text, result, settings))
        throw EConvertError(formatMessage(u"'%s' is not a valid time", text));
    return result;
}

bool TryStrToDateTime(std::u16string_view text, TDateTime& result, const FormatSettings& settings)
{
    Scanner sc{text};
    TDateTime date, time = 0;
    if (scanDate(sc, date, settings)) {
        if (sc.atEnd()) {
            result = date;
            return true;
        }
        if (scanTime(sc, time, settings) && sc.atEnd()) {
            result = combine(date, time);
            return true;
        }
    }
    return TryStrToTime(text, result, settings);
}

TDateTime StrToDateTime(std::u16string_view text, const FormatSettings& settings)
{
    TDateTime result;
    if (!TryStrToDateTime(text, result, settings))
        throw EConvertError(formatMessage(u"'%s' is not a valid date and time", text));
    return result;
}

} // namespace plova::rt
