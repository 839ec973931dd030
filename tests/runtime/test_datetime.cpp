#include <cmath>

#include <gtest/gtest.h>

#include "TestText.h"
#include "runtime/DateTime.h"
#include "runtime/Exceptions.h"

using namespace plova::rt;

namespace {

// US-style defaults with a 24-hour long time.
FormatSettings slashSettings()
{
    FormatSettings s;
    s.DateSeparator = u'/';
    s.TimeSeparator = u':';
    s.ShortDateFormat = u"dd/mm/yyyy";
    s.LongTimeFormat = u"hh:nn:ss";
    s.ShortTimeFormat = u"hh:nn";
    return s;
}

// A 12-hour settings instance with '-' between date parts and '.' between time parts.
FormatSettings twelveHourDashSettings()
{
    FormatSettings s;
    s.DateSeparator = u'-';
    s.TimeSeparator = u'.';
    s.ShortDateFormat = u"yyyy/mm/dd";
    s.LongTimeFormat = u"h:nn:ss AMPM";
    s.ShortTimeFormat = u"h:nn AMPM";
    s.TimeAMString = u"a.m.";
    s.TimePMString = u"p.m.";
    return s;
}

TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

} // namespace

TEST(DateSerial, KnownSerialsAndRoundTrip)
{
    struct Case {
        int y, m, d;
        double serial;
    } cases[] = {
        {1899, 12, 30, 0},   {1899, 12, 31, 1},     {1900, 3, 1, 61},       {2017, 1, 31, 42766},
        {2000, 2, 29, 36585}, {1899, 12, 29, -1},  {1, 1, 1, -693593},     {9999, 12, 31, 2958465},
        {1600, 2, 29, -109512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial);
        int y, m, d;
        DecodeDate(c.serial, y, m, d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
    }
}

TEST(DateSerial, InvalidArgumentsFail)
{
    const int bad[][3] = {{2017, 2, 29}, {2017, 13, 1}, {2017, 0, 1}, {2017, 1, 0}, {0, 1, 1}, {10000, 1, 1},
                          {1900, 2, 29}};
    for (const auto& b : bad) {
        SCOPED_TRACE(testing::Message() << b[0] << "-" << b[1] << "-" << b[2]);
        TDateTime out;
        EXPECT_FALSE(TryEncodeDate(b[0], b[1], b[2], out));
        try {
            EncodeDate(b[0], b[1], b[2]);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), "Invalid argument to date encode");
        }
    }
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
}

TEST(DateSerial, NegativeSerialKeepsTimeRunningForwardFromMidnight)
{
    // -1.25: the day is 1899-12-29 (the whole part), the time 06:00 (the fraction's magnitude).
    int y, m, d, h, n, s, ms;
    DecodeDateTime(-1.25, y, m, d, h, n, s, ms);
    EXPECT_EQ(y, 1899);
    EXPECT_EQ(m, 12);
    EXPECT_EQ(d, 29);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn", -1.25, slashSettings()), u"1899-12-29 06:00");
    // And a time added to a date before the origin is subtracted, so the text reads the same way.
    EXPECT_EQ(StrToDateTime(u"29/12/1899 06:00", slashSettings()), -1.25);
}

TEST(DateSerial, TimeRoundTripAndDayOfWeek)
{
    int h, n, s, ms;
    DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 235959999);
    EXPECT_EQ(DayOfWeek(EncodeDate(2017, 1, 31)), 3);  // a Tuesday
    EXPECT_EQ(DayOfWeek(0), 7);                        // 1899-12-30, a Saturday
    EXPECT_EQ(DayOfWeek(-1), 6);
    // A fraction that rounds up to the next midnight belongs to the next day.
    int y, m, d;
    DecodeDateTime(42766.9999999999, y, m, d, h, n, s, ms);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(h, 0);
}

struct FormatCase {
    const char* pattern;
    TDateTime value;
    bool twelveHourDash;  // which settings instance
    const char* expected;
};

class FormatDateTimeTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatDateTimeTest, Formats)
{
    const auto& c = GetParam();
    const FormatSettings s = c.twelveHourDash ? twelveHourDashSettings() : slashSettings();
    EXPECT_EQ(FormatDateTime(u16(c.pattern), c.value, s), u16(c.expected)) << c.pattern;
}

const TDateTime kAfternoon = at(2017, 1, 31, 14, 30, 5, 7);
const TDateTime kMorning = at(2005, 3, 4, 9, 5, 0, 0);
const TDateTime kMidnight = at(2017, 1, 31);
const TDateTime kNoon = at(2017, 1, 31, 12, 0, 0);
const TDateTime kAfterMidnight = at(2017, 1, 31, 0, 15, 0);

INSTANTIATE_TEST_SUITE_P(
    Patterns, FormatDateTimeTest,
    testing::Values(
        FormatCase{"yyyy-MM-dd", kAfternoon, false, "2017-01-31"},
        FormatCase{"yyyy/MM/dd hh:nn:ss", kAfternoon, false, "2017/01/31 14:30:05"},
        FormatCase{"yyyy/MM/dd hh:nn:ss", kAfternoon, true, "2017-01-31 14.30.05"},
        FormatCase{"dd/mm/yyyy", kMorning, false, "04/03/2005"},
        FormatCase{"d/m/yy", kMorning, false, "4/3/05"},
        FormatCase{"y yyy", kMorning, false, "05 2005"},
        FormatCase{"mmm mmmm ddd dddd", kMorning, false, "Mar March Fri Friday"},
        FormatCase{"h:m:s", kMorning, false, "9:5:0"},
        FormatCase{"hh:mm", kMorning, false, "09:05"},           // m after h is minutes
        FormatCase{"hh 'h' mm", kMorning, false, "09 h 05"},     // also across literals
        FormatCase{"mm hh", kMorning, false, "03 09"},           // before h it is the month
        FormatCase{"z zzz", kAfternoon, false, "7 007"},
        FormatCase{"hh:nn AMPM", kAfternoon, true, "02.30 p.m."},
        FormatCase{"h AMPM", kAfterMidnight, true, "12 a.m."},
        FormatCase{"h am/pm", kAfternoon, false, "2 pm"},
        FormatCase{"h AM/PM", kNoon, false, "12 PM"},
        FormatCase{"h a/p", kMorning, false, "9 a"},
        FormatCase{"hh 'am/pm'", kAfternoon, false, "14 am/pm"},  // a quoted marker is text
        FormatCase{"'yyyy' \"mm\" yyyy", kMorning, false, "yyyy mm 2005"},
        FormatCase{"c", kMidnight, false, "31/01/2017"},
        FormatCase{"c", kAfternoon, false, "31/01/2017 14:30:05"},
        FormatCase{"c", kAfternoon, true, "2017-01-31 2.30.05 p.m."},
        FormatCase{"t | tt", kAfternoon, false, "14:30 | 14:30:05"},
        FormatCase{"ddddd", kMorning, true, "2005-03-04"},
        FormatCase{"yyyy", EncodeDate(5, 6, 7), false, "0005"},
        FormatCase{"dd.mm.yyyy x", kMorning, false, "04.03.2005 x"}));

TEST(DateTimeText, StrFunctionsUseTheirPatterns)
{
    const FormatSettings s = twelveHourDashSettings();
    EXPECT_EQ(DateToStr(kAfternoon, s), u"2017-01-31");
    EXPECT_EQ(TimeToStr(kAfternoon, s), u"2.30.05 p.m.");
    EXPECT_EQ(DateTimeToStr(kMidnight, s), u"2017-01-31");
    EXPECT_EQ(FormatDateTime(u"", kAfternoon, s), u"2017-01-31 2.30.05 p.m.");
}

TEST(DateTimeText, PatternNamingItselfDoesNotRecurseForever)
{
    FormatSettings s = slashSettings();
    s.ShortDateFormat = u"c";
    s.LongTimeFormat = u"tt";
    EXPECT_NO_THROW(FormatDateTime(u"c", kAfternoon, s));
}

struct ParseCase {
    const char* text;
    const char16_t* shortDate;
    char16_t separator;
    int y, m, d;  // y == 0: not a date
};

class StrToDateTest : public testing::TestWithParam<ParseCase> {};

TEST_P(StrToDateTest, Parses)
{
    const auto& c = GetParam();
    FormatSettings s;
    s.ShortDateFormat = c.shortDate;
    s.DateSeparator = c.separator;
    s.TwoDigitYearCenturyWindow = 0;  // two-digit years in this century, whatever today's date
    const std::u16string text = u16(c.text);
    TDateTime value = -12345;
    if (c.y == 0) {
        EXPECT_FALSE(TryStrToDate(text, value, s));
        EXPECT_EQ(value, -12345) << "a failed parse leaves the result alone";
        try {
            StrToDate(text, s);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(c.text) + "' is not a valid date");
        }
    } else {
        ASSERT_TRUE(TryStrToDate(text, value, s)) << c.text;
        EXPECT_EQ(value, EncodeDate(c.y, c.m, c.d)) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StrToDateTest,
    testing::Values(ParseCase{"31/01/2017", u"dd/mm/yyyy", u'/', 2017, 1, 31},
                    ParseCase{" 31 / 1 /2017 ", u"dd/mm/yyyy", u'/', 2017, 1, 31},
                    ParseCase{"31/01/17", u"dd/mm/yyyy", u'/', 2017, 1, 31},
                    ParseCase{"01/31/2017", u"mm/dd/yyyy", u'/', 2017, 1, 31},
                    ParseCase{"2017-01-31", u"yyyy/mm/dd", u'-', 2017, 1, 31},
                    ParseCase{"31.01.2017", u"dd/mm/yyyy", u'.', 2017, 1, 31},
                    ParseCase{"29/02/2016", u"dd/mm/yyyy", u'/', 2016, 2, 29},
                    ParseCase{"29/02/2017", u"dd/mm/yyyy", u'/', 0, 0, 0},
                    ParseCase{"31-01-2017", u"dd/mm/yyyy", u'/', 0, 0, 0},
                    ParseCase{"31/01/2017x", u"dd/mm/yyyy", u'/', 0, 0, 0},
                    ParseCase{"31/13/2017", u"dd/mm/yyyy", u'/', 0, 0, 0},
                    ParseCase{"31/01/", u"dd/mm/yyyy", u'/', 0, 0, 0},
                    ParseCase{"abc", u"dd/mm/yyyy", u'/', 0, 0, 0},
                    ParseCase{"", u"dd/mm/yyyy", u'/', 0, 0, 0},
                    ParseCase{"01/31/2017", u"dd/mm/yyyy", u'/', 0, 0, 0}));

TEST(StrToDate, TwoDigitYearsFollowTheCenturyWindow)
{
    FormatSettings s;
    s.ShortDateFormat = u"dd/mm/yyyy";
    s.TwoDigitYearCenturyWindow = 50;
    int thisYear, m, d;
    DecodeDate(Date(), thisYear, m, d);
    int y;
    // A year 49 years ago stays in the past; one 49 years ahead lands in the future.
    DecodeDate(StrToDate(u"01/01/" + u16(std::to_string((thisYear - 49) % 100).c_str()), s), y, m, d);
    EXPECT_EQ(y, thisYear - 49);
    DecodeDate(StrToDate(u"01/01/" + u16(std::to_string((thisYear + 49) % 100).c_str()), s), y, m, d);
    EXPECT_EQ(y, thisYear + 49);
    // Day and month alone: this year.
    DecodeDate(StrToDate(u"05/06", s), y, m, d);
    EXPECT_EQ(y, thisYear);
    EXPECT_EQ(m, 6);
    EXPECT_EQ(d, 5);
}

TEST(StrToTime, ReadsTwelveAndTwentyFourHourTexts)
{
    const FormatSettings s = twelveHourDashSettings();
    struct Case {
        const char16_t* text;
        int h, n, sec;  // h < 0: invalid
    } cases[] = {
        {u"14.30.05", 14, 30, 5}, {u"2.30 p.m.", 14, 30, 0}, {u"12.00 a.m.", 0, 0, 0},
        {u"12 PM", 12, 0, 0},     {u"9", 9, 0, 0},           {u"13.00 pm", -1, 0, 0},
        {u"24.00", -1, 0, 0},     {u"14:30", -1, 0, 0},      {u"", -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf16ToUtf8(c.text));
        TDateTime t;
        if (c.h < 0) {
            EXPECT_FALSE(TryStrToTime(c.text, t, s));
            continue;
        }
        ASSERT_TRUE(TryStrToTime(c.text, t, s));
        EXPECT_EQ(t, EncodeTime(c.h, c.n, c.sec, 0));
    }
    try {
        StrToTime(u"x", s);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'x' is not a valid time");
    }
}

TEST(StrToDateTime, DateWithOptionalTime)
{
    const FormatSettings s = slashSettings();
    EXPECT_EQ(StrToDateTime(u"31/01/2017 14:30:05", s), at(2017, 1, 31, 14, 30, 5));
    EXPECT_EQ(StrToDateTime(u"31/01/2017", s), at(2017, 1, 31));
    EXPECT_EQ(StrToDateTime(u"14:30", s), EncodeTime(14, 30, 0, 0));
    try {
        StrToDateTime(u"31/01/2017 x", s);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'31/01/2017 x' is not a valid date and time");
    }
}

TEST(Clock, NowIsTodayPlusTime)
{
    const TDateTime today = Date();
    const TDateTime now = Now();
    EXPECT_EQ(today, std::trunc(today));
    EXPECT_GE(now, today);
    EXPECT_LT(now, today + 2);  // allows for midnight passing between the two calls
}

TEST(DateTimeText, SerialsOutsideTheCalendarAreRefused)
{
    const FormatSettings s = slashSettings();
    struct Case {
        TDateTime value;
        const char* message;
    } cases[] = {
        {-693594, "'-693594' is not a valid date and time"},  // the day before 0001-01-01
        {2958466, "'2958466' is not a valid date and time"},  // the day after 9999-12-31
        {1e300, "'1E300' is not a valid date and time"},
        {std::nan(""), "'NAN' is not a valid date and time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            FormatDateTime(u"mmmm dddd", c.value, s);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_EQ(FormatDateTime(u"dddd d mmmm yyyy", -693593, s), u"Monday 1 January 0001");
    EXPECT_EQ(FormatDateTime(u"dddd d mmmm yyyy", 2958465, s), u"Friday 31 December 9999");
    int y = -1, m = -1, d = -1;
    DecodeDate(-700000, y, m, d);
    EXPECT_EQ(y + m + d, 0);
}
