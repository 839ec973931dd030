// The query over the loopback server: field kinds, sizes and values of every column type the sales and
// master queries return, NULLs in each, exact decimals up to precision 38, money extremes, fetching in
// blocks and piecewise, navigation and the open/close events.

#include <gtest/gtest.h>

#include <memory>

#include "DbTestSupport.h"
#include "TdsServer.h"
#include "app/db/SqlQuery.h"
#include "runtime/CodePage.h"
#include "runtime/DateTime.h"
#include "runtime/Exceptions.h"

using namespace plova::app::db;
using namespace plova::test;
using plova::rt::FieldKind;
using plova::rt::utf16ToUtf8;

namespace {

const char* kAllTypes = R"({"sql": "select all types", "result": {"columns": [
    {"name": "i", "type": "int"}, {"name": "bi", "type": "bigint"}, {"name": "si", "type": "smallint"},
    {"name": "ti", "type": "tinyint"}, {"name": "b", "type": "bit"}, {"name": "f", "type": "float"},
    {"name": "r", "type": "real"}, {"name": "d", "type": "decimal", "precision": 38, "scale": 10},
    {"name": "n", "type": "numeric", "precision": 10, "scale": 2}, {"name": "m", "type": "money"},
    {"name": "sm", "type": "smallmoney"}, {"name": "vc", "type": "varchar", "length": 20},
    {"name": "c", "type": "char", "length": 5}, {"name": "nv", "type": "nvarchar", "length": 30},
    {"name": "dt", "type": "datetime"}, {"name": "da", "type": "date"}, {"name": "tm", "type": "time", "scale": 7},
    {"name": "d2", "type": "datetime2", "scale": 3}],
  "rows": [
    [2147483647, 9223372036854775807, 32767, 255, 1, 1.5, 0.25, "1234567890123456789012345678.0123456789",
     "-12345678.90", "922337203685477.5807", "214748.3647", "Caf\u00e9 \u20ac", "ab", "\u00d1and\u00fa \u20ac \ud83d\ude00",
     "2017-01-31 12:34:56.790", "2017-01-31", "12:00:00", "2017-01-31 23:59:59.999"],
    [null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null],
    [-2147483648, -9223372036854775808, -32768, 0, 0, -2.5e300, -1.0, "-9999999999999999999999999999.9999999999",
     "0.01", "-922337203685477.5808", "-214748.3648", "", "", "", "1753-01-01 00:00:00.000", "0001-01-01",
     "23:59:59.5000000", "9999-12-31 00:00:00.000"]]}})";

std::string exactDecimals() {
    // decimal(38, s) for every scale: the largest value, its negative, the smallest step and zero.
    std::string cols, rows[4];
    for (int s = 0; s <= 38; ++s) {
        std::string sep = s ? ", " : "";
        cols += sep + R"({"name": "d)" + std::to_string(s) + R"(", "type": "decimal", "precision": 38, "scale": )" +
                std::to_string(s) + "}";
        std::string nines = std::string(38 - s, '9') + (s ? "." + std::string(s, '9') : "");
        if (s == 38) nines = "0" + nines;
        std::string step = s ? "0." + std::string(s - 1, '0') + "1" : "1";
        rows[0] += sep + "\"" + nines + "\"";
        rows[1] += sep + "\"-" + nines + "\"";
        rows[2] += sep + "\"" + step + "\"";
        rows[3] += sep + "\"0\"";
    }
    return R"({"sql": "select exact", "result": {"columns": [)" + cols + R"(], "rows": [[)" + rows[0] + "], [" +
           rows[1] + "], [" + rows[2] + "], [" + rows[3] + "]]}}";
}

std::string manyRows() {
    std::string rows;
    for (int i = 0; i < 1000; ++i)
        rows += (i ? ", " : "") + std::string("[") + std::to_string(i) + ", \"row " + std::to_string(i) + "\"]";
    return R"({"sql": "select many", "result": {"columns": [{"name": "k", "type": "int"},
        {"name": "t", "type": "varchar", "length": 12}], "rows": [)" + rows + "]}}";
}

const std::string kLong(5000, 'x');

std::string longText() {
    return R"({"sql": "select long", "result": {"columns": [{"name": "k", "type": "int"},
        {"name": "v", "type": "varchar", "length": "max"}, {"name": "w", "type": "nvarchar", "length": "max"}],
        "rows": [[1, ")" + kLong + R"(", "\u20ac)" + kLong + R"("], [2, null, null], [3, "", ""]]}})";
}

std::string handlers() {
    return "[" + std::string(kAllTypes) + ", " + exactDecimals() + ", " + manyRows() + ", " + longText() +
           R"(, {"sql": "select binary", "result": {"columns": [{"name": "bin", "type": "varbinary", "length": 4}],
               "rows": [["DEADBEEF"], [null], [""]]}})"
           R"(, {"sql": "select none", "result": {"columns": [{"name": "k", "type": "int"}], "rows": []}}])";
}

class Query : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_server = std::make_unique<TdsServer>(serverConfig(handlers()));
        if (s_server->started()) {
            s_conn = std::make_unique<SqlConnection>();
            configure(*s_conn, s_server->port());
            s_conn->connect();
        }
    }
    static void TearDownTestSuite() {
        s_conn.reset();
        s_server.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(s_server->started()) << s_server->startError();
        ASSERT_TRUE(s_conn->connected());
    }
    std::unique_ptr<SqlQuery> open(const char* sql) {
        auto q = std::make_unique<SqlQuery>(s_conn.get());
        q->setSqlText(QString::fromUtf8(sql));
        q->open();
        return q;
    }
    static std::unique_ptr<TdsServer> s_server;
    static std::unique_ptr<SqlConnection> s_conn;
};
std::unique_ptr<TdsServer> Query::s_server;
std::unique_ptr<SqlConnection> Query::s_conn;

std::string text(const plova::rt::Field& f) { return utf16ToUtf8(f.value().text()); }

} // namespace

struct KindCase {
    const char* name;
    FieldKind kind;
    int size, precision, scale, displayWidth;
};

TEST_F(Query, FieldKindsSizesAndDisplayWidthsFollowTheColumnTypes) {
    const KindCase cases[] = {
        {"i", FieldKind::Integer, 0, 0, 0, 11},       {"bi", FieldKind::LargeInt, 0, 0, 0, 15},
        {"si", FieldKind::SmallInt, 0, 0, 0, 6},      {"ti", FieldKind::Word, 0, 0, 0, 5},
        {"b", FieldKind::Boolean, 0, 0, 0, 5},        {"f", FieldKind::Float, 0, 0, 0, 10},
        {"r", FieldKind::Float, 0, 0, 0, 10},         {"d", FieldKind::FMTBCD, 0, 38, 10, 40},
        {"n", FieldKind::FMTBCD, 0, 10, 2, 12},       {"m", FieldKind::FMTBCD, 0, 19, 4, 21},
        {"sm", FieldKind::FMTBCD, 0, 10, 4, 12},      {"vc", FieldKind::String, 20, 0, 0, 20},
        {"c", FieldKind::String, 5, 0, 0, 5},         {"nv", FieldKind::WideString, 30, 0, 0, 30},
        {"dt", FieldKind::DateTime, 0, 0, 0, 18},     {"da", FieldKind::Date, 0, 0, 0, 10},
        {"tm", FieldKind::Time, 0, 0, 0, 10},         {"d2", FieldKind::DateTime, 0, 0, 0, 18},
    };
    auto q = open("select all types");
    ASSERT_EQ(q->fieldCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < q->fieldCount(); ++i) {
        const KindCase& c = cases[i];
        const plova::rt::Field& f = q->field(i);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf16ToUtf8(f.fieldName()), c.name);
        EXPECT_EQ(f.kind(), c.kind);
        EXPECT_EQ(f.size(), c.size);
        EXPECT_EQ(f.precision(), c.precision);
        EXPECT_EQ(f.scale(), c.scale);
        EXPECT_EQ(f.displayWidth(), c.displayWidth);
    }
}

TEST_F(Query, ValuesOfEveryTypeArriveExactly) {
    using plova::rt::EncodeDate;
    using plova::rt::EncodeTime;
    auto q = open("select all types");
    ASSERT_EQ(q->recordCount(), 3);
    auto f = [&](const char* name) -> plova::rt::Field& { return q->fieldByName(plova::rt::utf8ToUtf16(name)); };
    auto exact = [&](const char* name) { return f(name).exactValue().value().toString(); };

    EXPECT_EQ(f("i").value().toInt64(), 2147483647);
    EXPECT_EQ(f("bi").value().toInt64(), 9223372036854775807LL);
    EXPECT_EQ(f("si").value().toInt64(), 32767);
    EXPECT_EQ(f("ti").value().toInt64(), 255);
    EXPECT_TRUE(f("b").value().toBool());
    EXPECT_EQ(f("f").value().toDouble(), 1.5);
    EXPECT_EQ(f("r").value().toDouble(), 0.25);
    EXPECT_EQ(exact("d"), "1234567890123456789012345678.0123456789");
    EXPECT_EQ(exact("n"), "-12345678.9");
    EXPECT_EQ(exact("m"), "922337203685477.5807");
    EXPECT_EQ(exact("sm"), "214748.3647");
    EXPECT_EQ(text(f("vc")), "Café €");
    EXPECT_EQ(text(f("c")), "ab   ");
    EXPECT_EQ(text(f("nv")), "Ñandú € 😀");
    EXPECT_EQ(f("dt").value().toDateTime(), EncodeDate(2017, 1, 31) + EncodeTime(12, 34, 56, 790));
    EXPECT_TRUE(f("dt").value().isDate());
    EXPECT_EQ(f("da").value().toDateTime(), EncodeDate(2017, 1, 31));
    EXPECT_EQ(f("tm").value().toDateTime(), 0.5);
    EXPECT_DOUBLE_EQ(f("d2").value().toDateTime(), EncodeDate(2017, 1, 31) + EncodeTime(23, 59, 59, 999));

    q->next();
    for (int i = 0; i < q->fieldCount(); ++i) {
        SCOPED_TRACE(utf16ToUtf8(q->field(i).fieldName()));
        EXPECT_TRUE(q->field(i).isNull());
        EXPECT_TRUE(q->field(i).value().isNull());
        EXPECT_FALSE(q->field(i).exactValue());
    }

    q->next();
    EXPECT_EQ(f("i").value().toInt64(), -2147483647 - 1);
    EXPECT_EQ(f("bi").value().toInt64(), INT64_MIN);
    EXPECT_EQ(f("si").value().toInt64(), -32768);
    EXPECT_EQ(f("ti").value().toInt64(), 0);
    EXPECT_FALSE(f("b").value().toBool());
    EXPECT_FALSE(f("b").isNull());
    EXPECT_EQ(f("f").value().toDouble(), -2.5e300);
    EXPECT_EQ(exact("d"), "-9999999999999999999999999999.9999999999");
    EXPECT_EQ(exact("n"), "0.01");
    EXPECT_EQ(exact("m"), "-922337203685477.5808");
    EXPECT_EQ(exact("sm"), "-214748.3648");
    EXPECT_EQ(text(f("vc")), "");
    EXPECT_FALSE(f("vc").isNull());
    EXPECT_EQ(f("dt").value().toDateTime(), EncodeDate(1753, 1, 1));
    EXPECT_EQ(f("da").value().toDateTime(), EncodeDate(1, 1, 1));
    EXPECT_DOUBLE_EQ(f("tm").value().toDateTime(), EncodeTime(23, 59, 59, 500));
    EXPECT_EQ(f("d2").value().toDateTime(), EncodeDate(9999, 12, 31));
}

TEST_F(Query, DecimalsOfPrecision38StayExactAtEveryScale) {
    auto q = open("select exact");
    ASSERT_EQ(q->fieldCount(), 39);
    ASSERT_EQ(q->recordCount(), 4);
    for (int row = 0; row < 4; ++row, q->next()) {
        for (int s = 0; s <= 38; ++s) {
            std::string nines = std::string(38 - s, '9') + (s ? "." + std::string(s, '9') : "");
            if (s == 38) nines = "0" + nines;
            const std::string expected[] = {nines, "-" + nines, s ? "0." + std::string(s - 1, '0') + "1" : "1", "0"};
            const plova::rt::Field& f = q->field(s);
            ASSERT_TRUE(f.exactValue()) << "scale " << s;
            EXPECT_EQ(f.exactValue()->toString(), expected[row]) << "scale " << s << " row " << row;
            EXPECT_EQ(f.precision(), 38);
            EXPECT_EQ(f.scale(), s);
        }
    }
}

TEST_F(Query, RowsFetchedInSmallBlocksArriveAllAndInOrder) {
    auto q = std::make_unique<SqlQuery>(s_conn.get());
    q->setFetchRows(7);
    q->setSqlText(QStringLiteral("select many"));
    q->open();
    ASSERT_EQ(q->recordCount(), 1000);
    int i = 0;
    for (q->first(); !q->eof(); q->next(), ++i) {
        ASSERT_EQ(q->field(0).value().toInt64(), i);
        ASSERT_EQ(text(q->field(1)), "row " + std::to_string(i));
    }
    EXPECT_EQ(i, 1000);
}

TEST_F(Query, UnboundedTextColumnsAreReadWhole) {
    auto q = open("select long");
    ASSERT_EQ(q->recordCount(), 3);
    EXPECT_EQ(q->field(1).kind(), FieldKind::String);
    EXPECT_EQ(q->field(2).kind(), FieldKind::WideString);
    EXPECT_EQ(text(q->field(1)), kLong);
    EXPECT_EQ(text(q->field(2)), "€" + kLong);
    q->next();
    EXPECT_TRUE(q->field(1).isNull());
    EXPECT_TRUE(q->field(2).isNull());
    EXPECT_EQ(q->field(0).value().toInt64(), 2);
    q->next();
    EXPECT_FALSE(q->field(1).isNull());
    EXPECT_EQ(text(q->field(1)), "");
}

TEST_F(Query, OpenAndCloseFireTheirEventsOnlyOnAChange) {
    SqlQuery q(s_conn.get());
    int opens = 0, closes = 0;
    q.afterOpen = [&] { ++opens; };
    q.afterClose = [&] { ++closes; };
    q.close();
    EXPECT_EQ(closes, 0);
    q.setSqlText(QStringLiteral("select none"));
    q.open();
    q.open();
    EXPECT_EQ(opens, 1);
    EXPECT_TRUE(q.active());
    EXPECT_TRUE(q.isEmpty());
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.recordCount(), 0);
    EXPECT_EQ(q.fieldCount(), 1);
    q.close();
    q.close();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(q.active());
    EXPECT_EQ(q.fieldCount(), 0);
}

TEST_F(Query, NavigationAndLookUps) {
    auto q = open("select many");
    q->next();
    q->next();
    const plova::rt::Bookmark mark = q->bookmark();
    q->next();
    q->gotoBookmark(mark);
    EXPECT_EQ(q->field(0).value().toInt64(), 2);
    EXPECT_EQ(q->findField(u"K"), &q->field(0));
    EXPECT_EQ(q->findField(u"nothing"), nullptr);
    try {
        q->field(99);
        FAIL() << "no exception";
    } catch (const plova::rt::Exception& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (99)");
    }
    try {
        q->gotoBookmark(5000);
        FAIL() << "no exception";
    } catch (const plova::rt::Exception& e) {
        EXPECT_STREQ(e.what(), "Record not found");
    }
    for (int i = 0; i < 2000; ++i) q->next();  // past the end stays at the end
    EXPECT_TRUE(q->eof());
    EXPECT_TRUE(q->field(0).isNull());
    q->first();
    EXPECT_EQ(q->field(0).value().toInt64(), 0);
}

TEST_F(Query, OtherColumnTypesArriveAsTheirFullText) {
    auto q = open("select binary");
    EXPECT_EQ(q->field(0).kind(), FieldKind::Other);
    EXPECT_EQ(text(q->field(0)), "deadbeef");  // twice the declared size: must not be cut
    q->next();
    EXPECT_TRUE(q->field(0).isNull());
    q->next();
    EXPECT_EQ(text(q->field(0)), "");
}
