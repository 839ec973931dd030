#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "TestText.h"
#include "runtime/Exceptions.h"
#include "runtime/Numbers.h"

using namespace plova::rt;

namespace {

FormatSettings dotSettings()
{
    FormatSettings s;
    s.DecimalSeparator = u'.';
    s.ThousandSeparator = u',';
    return s;
}

FormatSettings commaSettings()
{
    FormatSettings s;
    s.DecimalSeparator = u',';
    s.ThousandSeparator = u'.';
    return s;
}

} // namespace

TEST(StrToInt, AcceptsDecimalAndHexWithLeadingBlanks)
{
    struct Case {
        const char16_t* text;
        int32_t value;
    } cases[] = {
        {u"0", 0},           {u"123", 123},     {u"  42", 42},          {u"+7", 7},
        {u"-17", -17},       {u"007", 7},       {u"2147483647", 2147483647},
        {u"-2147483648", std::numeric_limits<int32_t>::min()},
        {u"$1F", 31},        {u"0x1f", 31},     {u"-$10", -16},         {u"$7FFFFFFF", 2147483647},
        {u"$FFFFFFFF", -1},  // hexadecimal spans the unsigned range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf16ToUtf8(c.text));
        EXPECT_EQ(StrToInt(c.text), c.value);
    }
    EXPECT_EQ(StrToInt64(u"-9223372036854775808"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(StrToInt64(u"$FFFFFFFFFFFFFFFF"), -1);
}

TEST(StrToInt, RejectsWithTheRuntimeMessage)
{
    const char* bad[] = {"", " ", "12 ", "1.5", "abc", "$", "$G1", "--1", "+", "2147483648", "-2147483649",
                         "$100000000", "1,000", "\xC2\xA0" "1"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        int32_t out = 99;
        EXPECT_FALSE(TryStrToInt(u16(text), out));
        EXPECT_EQ(out, 99);
        try {
            StrToInt(u16(text));
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
    EXPECT_THROW(StrToInt64(u"9223372036854775808"), EConvertError);
    EXPECT_EQ(StrToIntDef(u"x", -1), -1);
    EXPECT_EQ(IntToStr(-9223372036854775807LL - 1), u"-9223372036854775808");
}

TEST(FloatToStr, ShortestFifteenDigitForm)
{
    struct Case {
        double value;
        const char* dot;
        const char* comma;
    } cases[] = {
        {0, "0", "0"},
        {1234.5, "1234.5", "1234,5"},
        {-0.5, "-0.5", "-0,5"},
        {0.1 + 0.2, "0.3", "0,3"},
        {1.0 / 3, "0.333333333333333", "0,333333333333333"},
        {123456789012345.0, "123456789012345", "123456789012345"},
        {1e14, "100000000000000", "100000000000000"},
        {1e15, "1E15", "1E15"},
        {1e20, "1E20", "1E20"},
        {-1.5e20, "-1.5E20", "-1,5E20"},
        {0.0001, "0.0001", "0,0001"},
        {0.00001, "1E-5", "1E-5"},
        {1.5e-7, "1.5E-7", "1,5E-7"},
        {1234567.0, "1234567", "1234567"},
        {2.675, "2.675", "2,675"},
        {std::numeric_limits<double>::infinity(), "INF", "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF", "-INF"},
        {std::nan(""), "NAN", "NAN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dot);
        EXPECT_EQ(FloatToStr(c.value, dotSettings()), u16(c.dot));
        EXPECT_EQ(FloatToStr(c.value, commaSettings()), u16(c.comma));
    }
    EXPECT_EQ(SingleToStr(0.1f, dotSettings()), u"0.1");
    EXPECT_EQ(SingleToStr(1234.5678f, dotSettings()), u"1234.568");
}

struct FormatFloatCase {
    const char* pattern;
    double value;
    const char* dot;    // '.' decimal, ',' thousands
    const char* comma;  // ',' decimal, '.' thousands
};

class FormatFloatTest : public testing::TestWithParam<FormatFloatCase> {};

TEST_P(FormatFloatTest, Formats)
{
    const auto& c = GetParam();
    EXPECT_EQ(FormatFloat(u16(c.pattern), c.value, dotSettings()), u16(c.dot)) << c.pattern;
    EXPECT_EQ(FormatFloat(u16(c.pattern), c.value, commaSettings()), u16(c.comma)) << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, FormatFloatTest,
    testing::Values(FormatFloatCase{"0.00", 1234.5, "1234.50", "1234,50"},
                    FormatFloatCase{"0.00", 1.005, "1.01", "1,01"},  // rounded from 15 digits, half up
                    FormatFloatCase{"0.00", -0.001, "0.00", "0,00"},  // rounds to zero: no minus
                    FormatFloatCase{"#.##", 1234.5, "1234.5", "1234,5"},
                    FormatFloatCase{"#.##", 0.5, ".5", ",5"},
                    FormatFloatCase{"#.##", 3, "3", "3"},
                    FormatFloatCase{"#,##0.00", 1234567.891, "1,234,567.89", "1.234.567,89"},
                    FormatFloatCase{"#,##0.00", -1234.5, "-1,234.50", "-1.234,50"},
                    FormatFloatCase{"#,##0.00", 0, "0.00", "0,00"},
                    FormatFloatCase{"#,##0", 999.5, "1,000", "1.000"},
                    FormatFloatCase{"#,##0", 12, "12", "12"},
                    FormatFloatCase{"0", 2.5, "3", "3"},
                    FormatFloatCase{"000", 7, "007", "007"},
                    FormatFloatCase{"0.###", 1.2, "1.2", "1,2"},
                    FormatFloatCase{"0.0##", 1, "1.0", "1,0"},
                    FormatFloatCase{"000-0000", 1234567, "123-4567", "123-4567"},
                    FormatFloatCase{"#,##0", 123456789012345678.0, "123,456,789,012,346,000",
                                    "123.456.789.012.346.000"},
                    FormatFloatCase{"0", 1e20, "1E20", "1E20"},  // beyond 18 integer digits
                    FormatFloatCase{"0.00E+00", 12345, "1.23E+04", "1,23E+04"},
                    FormatFloatCase{"0.0E-0", 0.000123, "1.2E-4", "1,2E-4"},
                    FormatFloatCase{"0.0e+0", 1, "1.0e+0", "1,0e+0"},
                    FormatFloatCase{"Rp #,##0", 1500000, "Rp 1,500,000", "Rp 1.500.000"},
                    FormatFloatCase{"0.00 'kg.#'", 2, "2.00 kg.#", "2,00 kg.#"},
                    FormatFloatCase{"0.00;(0.00)", -3.14159, "(3.14)", "(3,14)"},
                    FormatFloatCase{"0.00;(0.00);'zero'", 0, "zero", "zero"},
                    FormatFloatCase{"0.00;(0.00);'zero'", 0.001, "zero", "zero"},
                    FormatFloatCase{"0.00;;'zero'", -2, "-2.00", "-2,00"},
                    FormatFloatCase{"\"a;b\" 0", 5, "a;b 5", "a;b 5"},
                    FormatFloatCase{"", 1234.5, "1234.5", "1234,5"}));

TEST(StrToFloat, ReadsTheSettingsDecimalSeparator)
{
    struct Case {
        const char16_t* text;
        bool comma;
        double value;  // NaN: invalid
    } cases[] = {
        {u"1234.5", false, 1234.5}, {u" -0.25 ", false, -0.25}, {u"1E3", false, 1000},
        {u"1.5e-2", false, 0.015},  {u"+3", false, 3},          {u"1234,5", true, 1234.5},
        {u"1234,5", false, NAN},    {u"1,234.5", false, NAN},   {u"", false, NAN},
        {u"1e", false, NAN},        {u".", false, NAN},         {u"1.2.3", false, NAN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf16ToUtf8(c.text));
        double v = 0;
        const bool ok = TryStrToFloat(c.text, v, c.comma ? commaSettings() : dotSettings());
        if (std::isnan(c.value)) {
            EXPECT_FALSE(ok);
        } else {
            ASSERT_TRUE(ok);
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
    try {
        StrToFloat(u"x1", dotSettings());
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'x1' is not a valid floating point value");
    }
}

TEST(Currency, ScaledTextAndRounding)
{
    EXPECT_EQ(CurrToStr(Currency{123400}, dotSettings()), u"12.34");
    EXPECT_EQ(CurrToStr(Currency{-5}, commaSettings()), u"-0,0005");
    EXPECT_EQ(CurrToStr(Currency{1000000000000000000}, dotSettings()), u"100000000000000");
    EXPECT_EQ(CurrToStr(Currency{std::numeric_limits<int64_t>::min()}, dotSettings()),
              u"-922337203685477.5808");
    EXPECT_EQ(Currency::fromDouble(12.34567).scaled, 123457);
    EXPECT_EQ(Currency::fromDouble(-12.34567).scaled, -123457);
    EXPECT_THROW(Currency::fromDouble(1e300), EConvertError);
}

TEST(ExactDecimal, ThirtyEightDigitsStayExact)
{
    struct Case {
        const char* text;
        const char* dot;
        const char16_t* comma;
    } cases[] = {
        {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678",
         u"12345678901234567890123456789012345678"},
        {"-1234567890123456789012345678.9012345678", "-1234567890123456789012345678.9012345678",
         u"-1234567890123456789012345678,9012345678"},
        {"0.00000000000000000000000000000000000001", "0.00000000000000000000000000000000000001",
         u"0,00000000000000000000000000000000000001"},
        {"1.500", "1.5", u"1,5"},
        {"  +000123.000 ", "123", u"123"},
        {".5", "0.5", u"0,5"},
        {"5.", "5", u"5"},
        {"-0.000", "0", u"0"},
        {"0", "0", u"0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto d = ExactDecimal::parse(std::string_view(c.text));
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->toString(), c.dot);
        EXPECT_EQ(d->toText(commaSettings()), c.comma);
        EXPECT_EQ(ExactDecimal::parse(u16(c.text))->toString(), c.dot);
    }
    for (const char* bad : {"", "-", ".", "1e5", "1,5", "1.2.3", "12a", "- 1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ExactDecimal::parse(std::string_view(bad)).has_value());
    }
}

TEST(ExactDecimal, FormatsByPatternWithoutLosingDigits)
{
    struct Case {
        const char* value;
        const char* pattern;
        const char16_t* expected;  // with ',' decimal and '.' thousands
    } cases[] = {
        {"12345678901234567890123456789012345678", "#,##0",
         u"12.345.678.901.234.567.890.123.456.789.012.345.678"},
        {"-1234567890123456789.125", "0.00", u"-1234567890123456789,13"},
        {"0.005", "0.00", u"0,01"},
        {"0.004", "0.00;(0.00);'nol'", u"nol"},
        {"-0.004", "0.00", u"0,00"},
        {"-2.5", "0.0;(0.0)", u"(2,5)"},
        {"12345.678", "0.00E+00", u"1,23E+04"},
        {"7", "", u"7"},
        {"0", "#,##0.00", u"0,00"},
    };
    FormatSettings s = commaSettings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FormatDecimal(u16(c.pattern), *ExactDecimal::parse(std::string_view(c.value)), s), c.expected);
    }
}

TEST(ExactDecimal, FromDigitsAndToDouble)
{
    EXPECT_EQ(ExactDecimal::fromDigits(false, "12345", 4).toString(), "1.2345");
    EXPECT_EQ(ExactDecimal::fromDigits(true, "5", 3).toString(), "-0.005");
    EXPECT_EQ(ExactDecimal::fromDigits(false, "12", -3).toString(), "12000");
    EXPECT_EQ(ExactDecimal::fromDigits(true, "000", 2).toString(), "0");
    EXPECT_DOUBLE_EQ(ExactDecimal::parse(std::string_view("-1234.5678"))->toDouble(), -1234.5678);
    for (const char* bad : {"", "12a", "-1", "1.5"}) {
        SCOPED_TRACE(bad);
        try {
            ExactDecimal::fromDigits(false, bad, 0);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(bad) + "' is not a valid BCD value");
        }
    }
    EXPECT_EQ(*ExactDecimal::parse(std::string_view("1.50")), *ExactDecimal::parse(std::string_view("001.5")));
    EXPECT_FALSE(*ExactDecimal::parse(std::string_view("1.5")) == *ExactDecimal::parse(std::string_view("-1.5")));
}
