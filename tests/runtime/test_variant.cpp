#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "TestText.h"
#include "runtime/Exceptions.h"
#include "runtime/Variant.h"

using namespace plova::rt;

namespace {

// The process-wide formats set to known values for the duration of a test.
class VariantTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_saved = formatSettings();
        FormatSettings s;
        s.DateSeparator = u'/';
        s.DecimalSeparator = u',';
        s.ShortDateFormat = u"dd/mm/yyyy";
        s.LongTimeFormat = u"hh:nn:ss";
        formatSettings() = s;
    }
    void TearDown() override { formatSettings() = m_saved; }

private:
    FormatSettings m_saved;
};

} // namespace

TEST_F(VariantTest, KindsFromConstructors)
{
    struct Case {
        Variant v;
        VarType type;
        const char16_t* name;
    } cases[] = {
        {Variant(), VarType::Empty, u"Empty"},
        {Variant::null(), VarType::Null, u"Null"},
        {Variant(int8_t(-1)), VarType::Int8, u"ShortInt"},
        {Variant(uint8_t(1)), VarType::UInt8, u"Byte"},
        {Variant(int16_t(-1)), VarType::Int16, u"SmallInt"},
        {Variant(uint16_t(1)), VarType::UInt16, u"Word"},
        {Variant(int32_t(-1)), VarType::Int32, u"Integer"},
        {Variant(uint32_t(1)), VarType::UInt32, u"LongWord"},
        {Variant(int64_t(-1)), VarType::Int64, u"Int64"},
        {Variant(uint64_t(1)), VarType::UInt64, u"UInt64"},
        {Variant(1.5f), VarType::Single, u"Single"},
        {Variant(1.5), VarType::Double, u"Double"},
        {Variant(Currency{15000}), VarType::Currency, u"Currency"},
        {Variant::fromDate(42766), VarType::Date, u"Date"},
        {Variant(u"x"), VarType::String, u"String"},
        {Variant::fromUtf8("ü"), VarType::String, u"String"},
        {Variant(true), VarType::Boolean, u"Boolean"},
        {Variant::array1D(0, 2), VarType::Array, u"Array"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf16ToUtf8(c.name));
        EXPECT_EQ(c.v.type(), c.type);
        EXPECT_EQ(c.v.typeName(), c.name);
    }
    EXPECT_TRUE(Variant(int8_t(3)).isInteger());
    EXPECT_TRUE(Variant(Currency{1}).isNumeric());
    EXPECT_FALSE(Variant::fromDate(1).isNumeric());
    EXPECT_TRUE(Variant::null().isEmptyOrNull());
    EXPECT_TRUE(Variant().isEmptyOrNull());
    EXPECT_EQ(Variant::fromUtf8("ü").text(), u"ü");
}

TEST_F(VariantTest, Conversions)
{
    struct Case {
        Variant v;
        double asDouble;
        int64_t asInt;
        const char16_t* asText;
        bool asBool;
    } cases[] = {
        {Variant(), 0, 0, u"", false},
        {Variant(int32_t(-7)), -7, -7, u"-7", true},
        {Variant(std::numeric_limits<uint64_t>::max() / 2), 9223372036854775807.0, 9223372036854775807LL,
         u"9223372036854775807", true},
        {Variant(2.5), 2.5, 2, u"2,5", true},      // half to even
        {Variant(3.5), 3.5, 4, u"3,5", true},
        {Variant(-2.5), -2.5, -2, u"-2,5", true},
        {Variant(0.1f), 0.1f, 0, u"0,1", true},
        {Variant(Currency{123400}), 12.34, 12, u"12,34", true},
        {Variant(Currency{25000}), 2.5, 2, u"2,5", true},
        {Variant::fromDate(42766.5), 42766.5, 42766, u"31/01/2017 12:00:00", true},
        {Variant::fromDate(42766), 42766, 42766, u"31/01/2017", true},
        {Variant(u"12,5"), 12.5, 12, u"12,5", true},
        {Variant(u"42"), 42, 42, u"42", true},
        {Variant(u"0"), 0, 0, u"0", false},
        {Variant(true), -1, -1, u"True", true},  // true is all bits set
        {Variant(false), 0, 0, u"False", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf16ToUtf8(c.asText));
        EXPECT_DOUBLE_EQ(c.v.toDouble(), c.asDouble);
        EXPECT_EQ(c.v.toInt64(), c.asInt);
        EXPECT_EQ(c.v.toText(), c.asText);
        EXPECT_EQ(c.v.toBool(), c.asBool);
    }
    EXPECT_TRUE(Variant(u"TRUE").toBool());
    EXPECT_FALSE(Variant(u"false").toBool());
    EXPECT_EQ(Variant(u"31/01/2017").toDateTime(), 42766);
    EXPECT_EQ(Variant(1.5).toCurrency().scaled, 15000);
    EXPECT_EQ(Variant(7).toCurrency().scaled, 70000);
    EXPECT_EQ(Variant::null().toText(), u"");
}

TEST_F(VariantTest, ImpossibleConversionsFailWithTheKindsNamed)
{
    struct Case {
        Variant v;
        int what;  // 0 double, 1 int, 2 bool, 3 int32, 4 date
        const char* message;
    } cases[] = {
        {Variant::null(), 0, "Could not convert variant of type (Null) into type (Double)"},
        {Variant::null(), 2, "Could not convert variant of type (Null) into type (Boolean)"},
        {Variant(u"abc"), 0, "Could not convert variant of type (String) into type (Double)"},
        {Variant(u"abc"), 1, "Could not convert variant of type (String) into type (Int64)"},
        {Variant(u"maybe"), 2, "Could not convert variant of type (String) into type (Boolean)"},
        {Variant(int64_t(1) << 40), 3, "Could not convert variant of type (Int64) into type (Integer)"},
        {Variant(1e300), 1, "Could not convert variant of type (Double) into type (Int64)"},
        {Variant(std::numeric_limits<uint64_t>::max()), 1,
         "Could not convert variant of type (UInt64) into type (Int64)"},
        {Variant::array1D(0, 1), 0, "Could not convert variant of type (Array) into type (Double)"},
        {Variant(u"x"), 4, "Could not convert variant of type (String) into type (Date)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            switch (c.what) {
            case 0: c.v.toDouble(); break;
            case 1: c.v.toInt64(); break;
            case 2: c.v.toBool(); break;
            case 3: c.v.toInt32(); break;
            case 4: c.v.toDateTime(); break;
            }
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_THROW(Variant(1).text(), EConvertError);
}

TEST_F(VariantTest, Equality)
{
    struct Case {
        Variant a, b;
        bool equal;
    } cases[] = {
        {Variant(), Variant(), true},
        {Variant::null(), Variant::null(), true},
        {Variant(), Variant::null(), false},
        {Variant(int8_t(1)), Variant(int64_t(1)), true},
        {Variant(1), Variant(1.0), true},
        {Variant(uint64_t(5)), Variant(int64_t(5)), true},
        {Variant(std::numeric_limits<uint64_t>::max()), Variant(int64_t(-1)), false},
        {Variant(Currency{15000}), Variant(1.5), true},
        {Variant(1), Variant(u"1"), false},
        {Variant(u"a"), Variant(u"a"), true},
        {Variant(u"a"), Variant(u"A"), false},
        {Variant::fromDate(1), Variant::fromDate(1), true},
        {Variant::fromDate(1), Variant(1.0), false},
        {Variant(true), Variant(true), true},
        {Variant(true), Variant(false), false},
        {Variant::array1D(0, 1), Variant::array1D(0, 1), true},
        {Variant::array1D(0, 1), Variant::array1D(1, 2), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal);
        EXPECT_EQ(cases[i].b == cases[i].a, cases[i].equal);
    }
}

TEST_F(VariantTest, ArraysHaveBoundsAndValueSemantics)
{
    Variant grid = Variant::array2D(1, 2, 0, 2);
    EXPECT_EQ(grid.dimCount(), 2);
    EXPECT_EQ(grid.lowBound(1), 1);
    EXPECT_EQ(grid.highBound(1), 2);
    EXPECT_EQ(grid.lowBound(2), 0);
    EXPECT_EQ(grid.highBound(2), 2);
    for (int r = 1; r <= 2; ++r)
        for (int c = 0; c <= 2; ++c)
            grid.at(r, c) = Variant(r * 10 + c);
    EXPECT_EQ(grid.at(2, 1), Variant(21));
    EXPECT_TRUE(grid.at(1, 0) == Variant(10));

    Variant copy = grid;
    copy.at(1, 1) = Variant(u"changed");
    EXPECT_EQ(grid.at(1, 1), Variant(11)) << "a copy's change must not reach the original";
    EXPECT_EQ(copy.at(1, 1), Variant(u"changed"));
    EXPECT_FALSE(copy == grid);

    // A reference taken before the copy still reaches only its own array.
    Variant& cell = grid.at(2, 2);
    Variant snapshot = grid;
    cell = Variant(u"late");
    EXPECT_EQ(snapshot.at(2, 2), Variant(22));
    EXPECT_EQ(grid.at(2, 2), Variant(u"late"));
    snapshot = grid;
    EXPECT_TRUE(snapshot == grid);

    Variant list = Variant::array1D(-1, 1);
    list.at(-1) = Variant(u"first");
    EXPECT_EQ(list.at(-1).text(), u"first");
    EXPECT_TRUE(list.at(0).isEmpty());
    Variant none = Variant::array1D(0, -1);
    EXPECT_EQ(none.highBound(), -1);

    const char* outOfBounds = "Variant or safe array index out of bounds";
    for (auto access : std::initializer_list<std::function<void()>>{
             [&] { grid.at(3, 0); }, [&] { grid.at(1, -1); }, [&] { grid.at(1); }, [&] { list.at(2); },
             [&] { list.at(0, 0); }, [&] { grid.lowBound(3); }, [&] { none.at(0); }}) {
        try {
            access();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), outOfBounds);
        }
    }
    EXPECT_THROW(Variant(1).at(0), Exception);
    EXPECT_THROW(Variant::array1D(5, 3), Exception);
}

TEST(Exception, CarriesTheMessageInUtf8AndUtf16)
{
    const Exception fromWide(std::u16string_view(u"Direktori tidak ada => C:\\PLOVA\\ÖRDER"));
    EXPECT_STREQ(fromWide.what(), "Direktori tidak ada => C:\\PLOVA\\\xC3\x96RDER");
    EXPECT_EQ(fromWide.message(), u"Direktori tidak ada => C:\\PLOVA\\ÖRDER");
    const EConvertError convert(formatMessage(u"'%s' is not a valid integer value", u"1x"));
    EXPECT_STREQ(convert.what(), "'1x' is not a valid integer value");
    EXPECT_EQ(formatMessage(u"no placeholder", u"x"), u"no placeholder");
    EXPECT_EQ(formatMessage(u"%s and %s", u"a"), u"a and %s");
    EXPECT_THROW(Abort(), EAbort);
}
