#include <gtest/gtest.h>

#include "TestText.h"
#include "runtime/DateTime.h"
#include "runtime/FormatSettings.h"
#include "runtime/Numbers.h"

using namespace plova::rt;

struct PosixCase {
    const char* dFmt;
    const char* tFmt;
    const char* tFmtAmPm;
    const char* am;
    const char* pm;
    const char* radix;
    const char* thousands;
    // expected
    const char* shortDate;
    char16_t dateSeparator;
    const char* longTime;
    const char* shortTime;
    char16_t timeSeparator;
    char16_t decimal;
    char16_t thousand;
};

class PosixMappingTest : public testing::TestWithParam<PosixCase> {};

TEST_P(PosixMappingTest, MapsOntoRuntimePatterns)
{
    const auto& c = GetParam();
    const FormatSettings s = formatSettingsFromPosix(c.dFmt, c.tFmt, c.tFmtAmPm, c.am, c.pm, c.radix, c.thousands);
    EXPECT_EQ(s.ShortDateFormat, u16(c.shortDate));
    EXPECT_EQ(s.DateSeparator, c.dateSeparator);
    EXPECT_EQ(s.LongTimeFormat, u16(c.longTime));
    EXPECT_EQ(s.ShortTimeFormat, u16(c.shortTime));
    EXPECT_EQ(s.TimeSeparator, c.timeSeparator);
    EXPECT_EQ(s.DecimalSeparator, c.decimal);
    EXPECT_EQ(s.ThousandSeparator, c.thousand);
    EXPECT_EQ(s.TimeAMString, u16(c.am));
    EXPECT_EQ(s.TimePMString, u16(c.pm));
}

INSTANTIATE_TEST_SUITE_P(
    Locales, PosixMappingTest,
    testing::Values(
        // C / POSIX
        PosixCase{"%m/%d/%y", "%H:%M:%S", "%I:%M:%S %p", "AM", "PM", ".", "", "mm/dd/yy", u'/', "hh:nn:ss",
                  "hh:nn", u':', u'.', u','},
        // German
        PosixCase{"%d.%m.%Y", "%T", "", "", "", ",", ".", "dd/mm/yyyy", u'.', "hh:nn:ss", "hh:nn", u':', u',',
                  u'.'},
        // US English: the time pattern refers to the 12-hour one
        PosixCase{"%m/%d/%Y", "%r", "%I:%M:%S %p", "AM", "PM", ".", ",", "mm/dd/yyyy", u'/',
                  "hh:nn:ss AMPM", "hh:nn AMPM", u':', u'.', u','},
        // ISO dates, a dotted time, a narrow no-break space for grouping
        PosixCase{"%F", "%H.%M.%S", "", "", "", ",", "\xE2\x80\xAF", "yyyy/mm/dd", u'-', "hh:nn:ss",
                  "hh:nn", u'.', u',', char16_t(0x202F)},
        // No grouping character given: the other of '.' and ','
        PosixCase{"%d-%m-%Y", "%k:%M", "", "", "", ",", "", "dd/mm/yyyy", u'-', "h:nn", "h:nn", u':', u',', u'.'},
        // Units after the fields (Japanese): quoted, and the seconds' unit leaves with the seconds
        PosixCase{"%Y年%m月%d日", "%H時%M分%S秒", "", "午前", "午後", ".", ",", "yyyy\"年\"mm\"月\"dd\"日\"", u'/',
                  "hh\"時\"nn\"分\"ss\"秒\"", "hh\"時\"nn\"分\"", u':', u'.', u','},
        // Literal text stays quoted; blanks between fields are plain
        PosixCase{"%Y\xEB\x85\x84 %m\xEC\x9B\x94 %d\xEC\x9D\xBC", "%l:%M:%S %P", "", "am", "pm", ".", ",",
                  "yyyy\"\xEB\x85\x84 \"mm\"\xEC\x9B\x94 \"dd\"\xEC\x9D\xBC\"", u'/', "h:nn:ss AMPM",
                  "h:nn AMPM", u':', u'.', u','}));

TEST(SystemDefault, CLocaleGivesUsStyleDefaults)
{
    FormatSettings s;
    ASSERT_TRUE(formatSettingsForLocale("C", s));
    EXPECT_EQ(s.ShortDateFormat, u"mm/dd/yy");
    EXPECT_EQ(s.DateSeparator, u'/');
    EXPECT_EQ(s.LongTimeFormat, u"hh:nn:ss");
    EXPECT_EQ(s.TimeSeparator, u':');
    EXPECT_EQ(s.DecimalSeparator, u'.');
    EXPECT_EQ(s.TimeAMString, u"AM");
    EXPECT_EQ(FormatDateTime(u"ddddd tt", EncodeDate(2017, 1, 31) + EncodeTime(14, 30, 5, 0), s),
              u"01/31/17 14:30:05");
    FormatSettings unused;
    EXPECT_FALSE(formatSettingsForLocale("xx_NOWHERE.UTF-8", unused));
}

TEST(SystemDefault, InstalledGlibcLocales)
{
    struct Case {
        const char* locale;
        const char16_t* date;  // 2017-01-31 by the short date pattern
        char16_t decimal;
    } cases[] = {{"de_DE.UTF-8", u"31.01.2017", u','}, {"en_US.UTF-8", u"01/31/2017", u'.'},
                 {"id_ID.UTF-8", u"31/01/17", u','}};
    int tested = 0;
    for (const auto& c : cases) {
        FormatSettings s;
        if (!formatSettingsForLocale(c.locale, s))
            continue;  // the locale is not installed on this machine
        SCOPED_TRACE(c.locale);
        ++tested;
        EXPECT_EQ(DateToStr(EncodeDate(2017, 1, 31), s), c.date);
        EXPECT_EQ(StrToDate(c.date, s), EncodeDate(2017, 1, 31));
        EXPECT_EQ(s.DecimalSeparator, c.decimal);
    }
    if (tested == 0)
        GTEST_SKIP() << "none of de_DE, en_US, id_ID is installed";
}

TEST(ProcessWide, OneInstanceThatCanBeChanged)
{
    FormatSettings& current = formatSettings();
    EXPECT_EQ(&current, &formatSettings());
    const FormatSettings saved = current;
    current.DecimalSeparator = u',';
    EXPECT_EQ(FloatToStr(1.5), u"1,5");
    current.DecimalSeparator = u'.';
    EXPECT_EQ(FloatToStr(1.5), u"1.5");
    current = saved;
}
