#include <gtest/gtest.h>

#include "TestText.h"
#include "runtime/Exceptions.h"
#include "runtime/MemoryDataset.h"

using namespace plova::rt;

namespace {

// The process-wide formats as the main window sets them: "/" dates in day/month/year, "." decimals.
class DatasetTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_saved = formatSettings();
        FormatSettings s;
        s.DateSeparator = u'/';
        s.DecimalSeparator = u'.';
        s.ThousandSeparator = u',';
        s.ShortDateFormat = u"dd/mm/yyyy";
        s.LongTimeFormat = u"hh:nn:ss";
        s.TimeSeparator = u':';
        formatSettings() = s;
    }
    void TearDown() override { formatSettings() = m_saved; }

    // One field of each kind and two rows, the second all null.
    static void fillAllKinds(MemoryDataset& ds)
    {
        ds.addField(u"Name", FieldKind::String, 30);
        ds.addField(u"Wide", FieldKind::WideString, 10);
        ds.addField(u"Small", FieldKind::SmallInt);
        ds.addField(u"Qty", FieldKind::Integer);
        ds.addField(u"W", FieldKind::Word);
        ds.addField(u"Big", FieldKind::LargeInt);
        ds.addField(u"Flag", FieldKind::Boolean);
        ds.addField(u"Price", FieldKind::Float);
        ds.addField(u"Cash", FieldKind::Currency);
        ds.addField(u"Bcd", FieldKind::BCD, 0, 10, 4);
        ds.addField(u"Exact", FieldKind::FMTBCD, 0, 38, 10);
        ds.addField(u"Day", FieldKind::Date);
        ds.addField(u"Clock", FieldKind::Time);
        ds.addField(u"Stamp", FieldKind::DateTime);
        ds.addField(u"TS", FieldKind::TimeStamp);
        ds.addField(u"Misc", FieldKind::Other);
        const TDateTime day = EncodeDate(2017, 1, 31);
        const TDateTime clock = EncodeTime(14, 30, 5, 0);
        ds.appendRow({u"O'Brien", u"日本", 12, 1234, 65535, int64_t(9007199254740993LL), true, 1234.5,
                      Currency{123400}, u"12.3400", u"-1234567890123456789012345678.9012345678",
                      Variant::fromDate(day), Variant::fromDate(clock), Variant::fromDate(day + clock),
                      Variant::fromDate(day), Variant(u"x")});
        ds.appendRow({});
    }

private:
    FormatSettings m_saved;
};

} // namespace

TEST_F(DatasetTest, FieldTextsByKind)
{
    MemoryDataset ds;
    fillAllKinds(ds);
    struct Case {
        const char16_t* field;
        const char* text;
        int width;
        Alignment align;
    } cases[] = {
        {u"Name", "O'Brien", 30, Alignment::LeftJustify},
        {u"Wide", "日本", 10, Alignment::LeftJustify},
        {u"Small", "12", 6, Alignment::RightJustify},
        {u"Qty", "1234", 11, Alignment::RightJustify},
        {u"W", "65535", 5, Alignment::RightJustify},
        {u"Big", "9007199254740993", 15, Alignment::RightJustify},
        {u"Flag", "True", 5, Alignment::LeftJustify},
        {u"Price", "1234.5", 10, Alignment::RightJustify},
        {u"Cash", "12.34", 10, Alignment::RightJustify},
        {u"Bcd", "12.34", 12, Alignment::RightJustify},
        {u"Exact", "-1234567890123456789012345678.9012345678", 40, Alignment::RightJustify},
        {u"Day", "31/01/2017", 10, Alignment::LeftJustify},
        {u"Clock", "14:30:05", 10, Alignment::LeftJustify},
        {u"Stamp", "31/01/2017 14:30:05", 18, Alignment::LeftJustify},
        {u"TS", "31/01/2017", 18, Alignment::LeftJustify},
        {u"Misc", "x", 10, Alignment::LeftJustify},
    };
    ds.first();
    for (const auto& c : cases) {
        SCOPED_TRACE(utf16ToUtf8(c.field));
        const Field& f = ds.fieldByName(c.field);
        EXPECT_FALSE(f.isNull());
        EXPECT_EQ(f.asString(), u16(c.text));
        EXPECT_EQ(f.displayText(), u16(c.text));
        EXPECT_EQ(f.editText(), u16(c.text));
        EXPECT_EQ(f.displayWidth(), c.width);
        EXPECT_EQ(f.alignment(), c.align);
        EXPECT_TRUE(f.visible());
        EXPECT_EQ(f.displayLabel(), c.field);
    }
    // The exact value is also there as a number, and the large integer keeps all its digits.
    EXPECT_DOUBLE_EQ(ds.fieldByName(u"Exact").asFloat(), -1234567890123456789012345678.9012345678);
    EXPECT_EQ(ds.fieldByName(u"Exact").value().type(), VarType::Double);
    EXPECT_EQ(ds.fieldByName(u"Bcd").value().type(), VarType::Currency);
    EXPECT_EQ(ds.fieldByName(u"Big").asLargeInt(), 9007199254740993LL);
    EXPECT_EQ(ds.fieldByName(u"Stamp").asDateTime(), EncodeDate(2017, 1, 31) + EncodeTime(14, 30, 5, 0));

    // Second row: every value null, every text empty.
    ds.next();
    ASSERT_FALSE(ds.eof());
    for (int i = 0; i < ds.fieldCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(ds.field(i).isNull());
        EXPECT_TRUE(ds.field(i).value().isNull());
        EXPECT_EQ(ds.field(i).displayText(), u"");
        EXPECT_FALSE(ds.field(i).exactValue().has_value());
    }
}

TEST_F(DatasetTest, TextsFollowTheProcessWideSettings)
{
    MemoryDataset ds;
    fillAllKinds(ds);
    formatSettings().DecimalSeparator = u',';
    formatSettings().ShortDateFormat = u"yyyy/mm/dd";
    formatSettings().DateSeparator = u'-';
    EXPECT_EQ(ds.fieldByName(u"Price").asString(), u"1234,5");
    EXPECT_EQ(ds.fieldByName(u"Exact").asString(), u"-1234567890123456789012345678,9012345678");
    EXPECT_EQ(ds.fieldByName(u"Day").asString(), u"2017-01-31");
}

TEST_F(DatasetTest, DisplayFormatsApplyToDisplayTextOnly)
{
    MemoryDataset ds;
    fillAllKinds(ds);
    Field& price = ds.fieldByName(u"price");
    price.setDisplayFormat(u"#,##0.00");
    Field& day = ds.fieldByName(u"DAY");
    day.setDisplayFormat(u"dd mmm yyyy");
    Field& exact = ds.fieldByName(u"Exact");
    exact.setDisplayFormat(u"#,##0.00");
    EXPECT_EQ(price.displayText(), u"1,234.50");
    EXPECT_EQ(price.asString(), u"1234.5");
    EXPECT_EQ(price.editText(), u"1234.5");
    EXPECT_EQ(day.displayText(), u"31 Jan 2017");
    EXPECT_EQ(exact.displayText(), u"-1,234,567,890,123,456,789,012,345,678.90") << "formatted exactly";
    ds.next();
    EXPECT_EQ(price.displayText(), u"") << "a null value shows nothing whatever the format";

    price.setDisplayLabel(u"Harga");
    price.setVisible(false);
    price.setDisplayWidth(3);
    price.setAlignment(Alignment::Center);
    EXPECT_EQ(price.displayLabel(), u"Harga");
    EXPECT_EQ(price.fieldName(), u"Price");
    EXPECT_FALSE(price.visible());
    EXPECT_EQ(price.displayWidth(), 3);
    EXPECT_EQ(price.alignment(), Alignment::Center);
}

TEST_F(DatasetTest, NavigationAndBookmarks)
{
    MemoryDataset ds;
    ds.addField(u"N", FieldKind::Integer);
    for (int i = 1; i <= 3; ++i)
        ds.appendRow({i});
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_FALSE(ds.isEmpty());

    std::vector<int64_t> seen;
    Bookmark second = -1;
    for (ds.first(); !ds.eof(); ds.next()) {
        seen.push_back(ds.field(0).asLargeInt());
        if (seen.back() == 2)
            second = ds.bookmark();
    }
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3}));
    ds.next();  // past the end stays at the end
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(ds.field(0).asLargeInt(), 3) << "past the end the cursor still shows the last row";

    ds.gotoBookmark(second);
    EXPECT_FALSE(ds.eof());
    EXPECT_EQ(ds.field(0).asLargeInt(), 2);
    for (Bookmark bad : {Bookmark(-1), Bookmark(4)}) {
        try {
            ds.gotoBookmark(bad);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Record not found");
        }
    }
    EXPECT_EQ(ds.field(0).asLargeInt(), 2) << "a failed jump leaves the cursor";
}

TEST_F(DatasetTest, EmptyAndInactiveDatasets)
{
    MemoryDataset ds;
    ds.addField(u"N", FieldKind::Integer);
    ds.first();
    EXPECT_TRUE(ds.eof());
    EXPECT_TRUE(ds.isEmpty());
    EXPECT_TRUE(ds.field(0).isNull());

    ds.appendRow({1});
    ds.setActive(false);
    EXPECT_FALSE(ds.active());
    EXPECT_TRUE(ds.eof());
    EXPECT_TRUE(ds.isEmpty());
    EXPECT_EQ(ds.recordCount(), 0);
    ds.setActive(true);
    ds.first();
    EXPECT_FALSE(ds.eof());
    ds.clearRows();
    EXPECT_TRUE(ds.isEmpty());
}

TEST_F(DatasetTest, FieldLookupAndBadInput)
{
    MemoryDataset ds;
    ds.addField(u"KodeBarang", FieldKind::String, 20);
    ds.addField(u"Qty", FieldKind::SmallInt);
    EXPECT_EQ(ds.findField(u"kodebarang"), &ds.field(0));
    EXPECT_EQ(ds.findField(u"Nope"), nullptr);
    try {
        ds.fieldByName(u"Nope");
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Field 'Nope' not found");
    }
    try {
        ds.field(2);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (2)");
    }

    // Rows that do not fit the fields are refused whole; the rows before stay.
    ds.appendRow({u"A1", 1});
    EXPECT_THROW(ds.appendRow({u"A2", 2, 3}), Exception);
    EXPECT_THROW(ds.appendRow({u"A3", 40000}), EConvertError);
    EXPECT_THROW(ds.appendRow({u"A4", u"many"}), EConvertError);
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_THROW(ds.addField(u"Late", FieldKind::Integer), Exception);

    MemoryDataset bcd;
    bcd.addField(u"Exact", FieldKind::FMTBCD, 0, 38, 2);
    try {
        bcd.appendRow({u"12,5"});
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'12,5' is not a valid BCD value");
    }
}

TEST_F(DatasetTest, ControlsDisabledCountsNestedCalls)
{
    MemoryDataset ds;
    EXPECT_FALSE(ds.controlsDisabled());
    ds.disableControls();
    ds.disableControls();
    ds.enableControls();
    EXPECT_TRUE(ds.controlsDisabled());
    ds.enableControls();
    EXPECT_FALSE(ds.controlsDisabled());
    ds.enableControls();  // one too many does not go below zero
    ds.disableControls();
    EXPECT_TRUE(ds.controlsDisabled());
}

TEST(DisplayWidth, DefaultsPerKind)
{
    EXPECT_EQ(defaultDisplayWidth(FieldKind::String, 25, 0), 25);
    EXPECT_EQ(defaultDisplayWidth(FieldKind::FMTBCD, 0, 18), 20);
    EXPECT_TRUE(isNumericKind(FieldKind::Currency));
    EXPECT_FALSE(isNumericKind(FieldKind::Boolean));
    EXPECT_TRUE(isDateTimeKind(FieldKind::TimeStamp));
    EXPECT_FALSE(isDateTimeKind(FieldKind::String));
}
