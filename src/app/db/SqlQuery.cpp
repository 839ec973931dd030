#include "app/db/SqlQuery.h"

#include <algorithm>
#include <cstring>

#include "app/db/Odbc.h"
#include "app/db/SqlConnection.h"
#include "runtime/CodePage.h"
#include "runtime/DateTime.h"
#include "runtime/Exceptions.h"

namespace plova::app::db {

namespace {

std::u16string u16(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

/// How a column's values travel from the driver and are kept.
enum class Fetch { Integer, Bit, Double, Decimal, Text, Date, Timestamp, Time };

/// Longest text column that is bound in blocks; longer (and unbounded, "max") ones are read piecewise.
constexpr SQLULEN kMaxBoundChars = 8000;
/// Memory for one block of bound rows.
constexpr size_t kBlockBytes = 4u << 20;

// Microsoft's SQL_SS_TIME2 (time(n) columns), which FreeTDS reports too.
constexpr SQLSMALLINT kSqlSsTime2 = -154;

rt::TDateTime combine(rt::TDateTime date, rt::TDateTime time) {
    // Negative serials count days backwards while the time still runs forward from midnight.
    return date >= 0 ? date + time : date - time;
}

/// "HH:MM:SS[.fffffff]" as a day fraction (milliseconds rounded); std::nullopt when malformed.
std::optional<rt::TDateTime> parseTime(std::string_view s) {
    int h = 0, m = 0, sec = 0;
    if (s.size() < 8 || s[2] != ':' || s[5] != ':') return std::nullopt;
    auto two = [&](size_t at, int& out) {
        if (!isdigit(static_cast<unsigned char>(s[at])) || !isdigit(static_cast<unsigned char>(s[at + 1])))
            return false;
        out = (s[at] - '0') * 10 + (s[at + 1] - '0');
        return true;
    };
    if (!two(0, h) || !two(3, m) || !two(6, sec)) return std::nullopt;
    double fraction = 0;
    if (s.size() > 8) {
        if (s[8] != '.') return std::nullopt;
        double unit = 0.1;
        for (size_t i = 9; i < s.size(); ++i, unit /= 10) {
            if (!isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
            fraction += (s[i] - '0') * unit;
        }
    }
    int ms = static_cast<int>(fraction * 1000 + 0.5);
    int carry = 0;
    if (ms >= 1000) { ms -= 1000; carry = 1; }
    rt::TDateTime t;
    if (!rt::TryEncodeTime(h, m, sec, ms, t)) return std::nullopt;
    return t + carry / rt::SecsPerDay;
}

rt::TDateTime timestampValue(const SQL_TIMESTAMP_STRUCT& ts) {
    rt::TDateTime date = rt::EncodeDate(ts.year, ts.month, ts.day);
    int ms = static_cast<int>((ts.fraction + 500000) / 1000000);  // nanoseconds to milliseconds
    double carry = 0;
    if (ms >= 1000) { ms -= 1000; carry = 1 / rt::SecsPerDay; }
    return combine(date, rt::EncodeTime(ts.hour, ts.minute, ts.second, ms) + carry);
}

} // namespace

struct SqlQuery::Column {
    std::u16string name;
    rt::FieldKind kind = rt::FieldKind::Other;
    Fetch fetch = Fetch::Text;
    SQLSMALLINT sqlType = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;

    // Values, one slot per row in the vector that the fetch kind uses.
    std::vector<uint8_t> nulls;
    std::vector<int64_t> ints;
    std::vector<double> doubles;  // floats and date serials
    std::vector<std::u16string> texts;
    std::vector<rt::ExactDecimal> decimals;

    // Block binding.
    SQLSMALLINT cType = SQL_C_WCHAR;
    size_t elementBytes = 0;
    std::vector<unsigned char> buffer;
    std::vector<SQLLEN> indicators;

    /// Characters of the text form: the declared length for texts; other types (binary as hexadecimal,
    /// GUIDs, date-times with offsets) take at most twice their size and a little more.
    SQLULEN textChars() const { return kind == rt::FieldKind::Other ? size * 2 + 64 : size; }
    bool bounded() const { return fetch != Fetch::Text || (size > 0 && textChars() <= kMaxBoundChars); }

    void describe() {
        switch (sqlType) {
        case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR:
            kind = rt::FieldKind::String; fetch = Fetch::Text; break;
        case SQL_WCHAR: case SQL_WVARCHAR: case SQL_WLONGVARCHAR:
            kind = rt::FieldKind::WideString; fetch = Fetch::Text; break;
        case SQL_TINYINT: kind = rt::FieldKind::Word; fetch = Fetch::Integer; break;
        case SQL_SMALLINT: kind = rt::FieldKind::SmallInt; fetch = Fetch::Integer; break;
        case SQL_INTEGER: kind = rt::FieldKind::Integer; fetch = Fetch::Integer; break;
        case SQL_BIGINT: kind = rt::FieldKind::LargeInt; fetch = Fetch::Integer; break;
        case SQL_BIT: kind = rt::FieldKind::Boolean; fetch = Fetch::Bit; break;
        case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE:
            kind = rt::FieldKind::Float; fetch = Fetch::Double; break;
        case SQL_DECIMAL: case SQL_NUMERIC:  // money and smallmoney arrive as decimal(19,4) / (10,4)
            kind = rt::FieldKind::FMTBCD; fetch = Fetch::Decimal; break;
        case SQL_TYPE_DATE: case SQL_DATE: kind = rt::FieldKind::Date; fetch = Fetch::Date; break;
        case SQL_TYPE_TIME: case SQL_TIME: case kSqlSsTime2:
            kind = rt::FieldKind::Time; fetch = Fetch::Time; break;
        case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP:
            kind = rt::FieldKind::DateTime; fetch = Fetch::Timestamp; break;
        default: kind = rt::FieldKind::Other; fetch = Fetch::Text; break;
        }
        switch (fetch) {
        case Fetch::Integer: cType = SQL_C_SBIGINT; elementBytes = sizeof(int64_t); break;
        case Fetch::Bit: cType = SQL_C_BIT; elementBytes = 1; break;
        case Fetch::Double: cType = SQL_C_DOUBLE; elementBytes = sizeof(double); break;
        // Sign, leading zero, point, every digit and the terminator: exact text, never a double.
        case Fetch::Decimal: cType = SQL_C_CHAR; elementBytes = std::max<SQLULEN>(size, 38) + 8; break;
        case Fetch::Date: cType = SQL_C_TYPE_DATE; elementBytes = sizeof(SQL_DATE_STRUCT); break;
        case Fetch::Timestamp: cType = SQL_C_TYPE_TIMESTAMP; elementBytes = sizeof(SQL_TIMESTAMP_STRUCT); break;
        case Fetch::Time: cType = SQL_C_CHAR; elementBytes = 40; break;
        case Fetch::Text: cType = SQL_C_WCHAR; elementBytes = (std::min(textChars(), kMaxBoundChars) + 1) * 2 + 2; break;
        }
    }

    void appendNull() {
        nulls.push_back(1);
        switch (fetch) {
        case Fetch::Integer: case Fetch::Bit: ints.push_back(0); break;
        case Fetch::Double: case Fetch::Date: case Fetch::Timestamp: case Fetch::Time: doubles.push_back(0); break;
        case Fetch::Decimal: decimals.emplace_back(); break;
        case Fetch::Text: texts.emplace_back(); break;
        }
    }

    [[noreturn]] void badValue() const {
        throw rt::Exception(u"The driver returned a value that cannot be read in the column " + name);
    }

    /// Stores one value from the driver's buffer (@p length bytes, or SQL_NULL_DATA).
    void append(const unsigned char* data, SQLLEN length) {
        if (length == SQL_NULL_DATA) { appendNull(); return; }
        nulls.push_back(0);
        switch (fetch) {
        case Fetch::Integer: { int64_t v; std::memcpy(&v, data, sizeof v); ints.push_back(v); break; }
        case Fetch::Bit: ints.push_back(data[0] != 0); break;
        case Fetch::Double: { double v; std::memcpy(&v, data, sizeof v); doubles.push_back(v); break; }
        case Fetch::Decimal: {
            std::string_view text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), elementBytes));
            auto d = rt::ExactDecimal::parse(text);
            if (!d) badValue();
            decimals.push_back(std::move(*d));
            break;
        }
        case Fetch::Date: {
            SQL_DATE_STRUCT v; std::memcpy(&v, data, sizeof v);
            rt::TDateTime t;
            if (!rt::TryEncodeDate(v.year, v.month, v.day, t)) badValue();
            doubles.push_back(t);
            break;
        }
        case Fetch::Timestamp: {
            SQL_TIMESTAMP_STRUCT v; std::memcpy(&v, data, sizeof v);
            try { doubles.push_back(timestampValue(v)); } catch (const rt::EConvertError&) { badValue(); }
            break;
        }
        case Fetch::Time: {
            auto t = parseTime(std::string_view(reinterpret_cast<const char*>(data),
                                                strnlen(reinterpret_cast<const char*>(data), elementBytes)));
            if (!t) badValue();
            doubles.push_back(*t);
            break;
        }
        case Fetch::Text: {
            size_t units = static_cast<size_t>(length) / 2;
            std::u16string s(units, u'\0');
            if (units) std::memcpy(s.data(), data, units * 2);
            texts.push_back(std::move(s));
            break;
        }
        }
    }

    rt::Variant value(int64_t row) const {
        if (nulls[row]) return rt::Variant::null();
        switch (fetch) {
        case Fetch::Integer:
            switch (kind) {
            case rt::FieldKind::Word: return rt::Variant(static_cast<unsigned short>(ints[row]));
            case rt::FieldKind::SmallInt: return rt::Variant(static_cast<short>(ints[row]));
            case rt::FieldKind::Integer: return rt::Variant(static_cast<int>(ints[row]));
            default: return rt::Variant(static_cast<long long>(ints[row]));
            }
        case Fetch::Bit: return rt::Variant(ints[row] != 0);
        case Fetch::Double: return rt::Variant(doubles[row]);
        case Fetch::Decimal: return rt::Variant(decimals[row].toDouble());
        case Fetch::Date: case Fetch::Timestamp: case Fetch::Time: return rt::Variant::fromDate(doubles[row]);
        case Fetch::Text: return rt::Variant(texts[row]);
        }
        return {};
    }
};

class SqlQuery::QueryField : public rt::Field {
public:
    QueryField(const SqlQuery& query, const Column& column, int precision, int scale)
        : rt::Field(column.name, column.kind, textSize(column), precision, scale), m_query(query),
          m_column(column) {}

    rt::Variant value() const override {
        if (!valid()) return rt::Variant::null();
        return m_column.value(m_query.m_row);
    }
    bool isNull() const override { return !valid() || m_column.nulls[m_query.m_row] != 0; }
    std::optional<rt::ExactDecimal> exactValue() const override {
        if (m_column.fetch != Fetch::Decimal || isNull()) return std::nullopt;
        return m_column.decimals[m_query.m_row];
    }

private:
    static int textSize(const Column& c) {
        if (c.fetch != Fetch::Text) return 0;
        return static_cast<int>(std::min<SQLULEN>(c.size, 1u << 30));
    }
    bool valid() const { return m_query.m_active && m_query.m_row >= 0 && m_query.m_row < m_query.m_rowCount; }

    const SqlQuery& m_query;
    const Column& m_column;
};

SqlQuery::SqlQuery(SqlConnection* connection) : m_connection(nullptr) { setConnection(connection); }

SqlQuery::~SqlQuery() {
    if (m_connection) m_connection->detach(this);
}

void SqlQuery::setConnection(SqlConnection* connection) {
    if (m_connection == connection) return;
    if (m_connection) m_connection->detach(this);
    m_connection = connection;
    if (m_connection) m_connection->attach(this);
}

QString SqlQuery::sqlText() const { return m_sql.join(QStringLiteral("\r\n")); }

void SqlQuery::setSqlText(const QString& text) {
    m_sql = text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
}

int SqlQuery::fieldCount() const { return static_cast<int>(m_fields.size()); }

rt::Field& SqlQuery::field(int index) {
    if (index < 0 || index >= fieldCount())
        throw rt::Exception(u"List index out of bounds (" + rt::IntToStr(index) + u")");
    return *m_fields[static_cast<size_t>(index)];
}

void SqlQuery::next() {
    if (m_row < m_rowCount) ++m_row;
}

bool SqlQuery::eof() const { return !m_active || m_row >= m_rowCount; }

int64_t SqlQuery::recordCount() const { return m_active ? m_rowCount : 0; }

void SqlQuery::gotoBookmark(rt::Bookmark bookmark) {
    if (!m_active || bookmark < 0 || bookmark >= m_rowCount) throw rt::Exception(u"Record not found");
    m_row = bookmark;
}

namespace {

[[noreturn]] void rethrowWithTimeout(const OdbcError& e, int timeout) {
    if (!e.hasState("HYT00") && !e.hasState("HYT01")) throw e;
    std::u16string text = u"Query timeout expired: the server did not answer within " + rt::IntToStr(timeout) + u" s";
    std::u16string driver = e.message();
    if (!driver.empty()) text += u"\n" + driver;
    throw OdbcError(text, e.records());
}

} // namespace

void SqlQuery::open() {
    if (m_active) return;
    if (!m_connection || !m_connection->connected()) throw rt::Exception(u"The connection is not open");
    const int timeout = m_connection->queryTimeout();
    std::vector<std::unique_ptr<Column>> columns;
    try {
        Handle stmt(SQL_HANDLE_STMT, m_connection->handle().get());
        auto attr = [&](SQLINTEGER attribute, SQLULEN value, const char* what) {
            stmt.check(SQLSetStmtAttrW(stmt.get(), attribute, reinterpret_cast<SQLPOINTER>(value), 0), what);
        };
        attr(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY, "SQLSetStmtAttr(SQL_ATTR_CURSOR_TYPE)");
        attr(SQL_ATTR_CONCURRENCY, SQL_CONCUR_READ_ONLY, "SQLSetStmtAttr(SQL_ATTR_CONCURRENCY)");
        attr(SQL_ATTR_QUERY_TIMEOUT, static_cast<SQLULEN>(std::max(timeout, 0)), "SQLSetStmtAttr(SQL_ATTR_QUERY_TIMEOUT)");

        const std::u16string text = u16(sqlText());
        stmt.check(SQLExecDirectW(stmt.get(), const_cast<SQLWCHAR*>(toSqlWide(text)),
                                  static_cast<SQLINTEGER>(text.size())),
                   "SQLExecDirect");
        // Skip results without columns (row counts of statements before the SELECT).
        SQLSMALLINT count = 0;
        for (;;) {
            stmt.check(SQLNumResultCols(stmt.get(), &count), "SQLNumResultCols");
            if (count > 0) break;
            SQLRETURN more = SQLMoreResults(stmt.get());
            if (more == SQL_NO_DATA) break;
            stmt.check(more, "SQLMoreResults");
        }
        if (count <= 0) throw rt::Exception(u"The SQL text returns no rows");

        m_columns.clear();
        m_fields.clear();
        for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
            auto c = std::make_unique<Column>();
            std::vector<SQLWCHAR> name(256);
            SQLSMALLINT nameLength = 0, nullable = 0;
            stmt.check(SQLDescribeColW(stmt.get(), i, name.data(), static_cast<SQLSMALLINT>(name.size()),
                                       &nameLength, &c->sqlType, &c->size, &c->digits, &nullable),
                       "SQLDescribeCol");
            if (nameLength >= static_cast<SQLSMALLINT>(name.size())) {
                name.resize(static_cast<size_t>(nameLength) + 1);
                stmt.check(SQLDescribeColW(stmt.get(), i, name.data(), static_cast<SQLSMALLINT>(name.size()),
                                           &nameLength, &c->sqlType, &c->size, &c->digits, &nullable),
                           "SQLDescribeCol");
            }
            c->name = fromSqlWide(name.data(), static_cast<size_t>(std::max<SQLSMALLINT>(nameLength, 0)));
            c->describe();
            columns.push_back(std::move(c));
        }
        m_columns = std::move(columns);
        m_rowCount = 0;
        fetchAll(stmt.get());
    } catch (const OdbcError& e) {
        m_columns.clear();
        m_rowCount = 0;
        rethrowWithTimeout(e, timeout);
    } catch (...) {
        m_columns.clear();
        m_rowCount = 0;
        throw;
    }
    for (const auto& c : m_columns) {
        int precision = c->fetch == Fetch::Decimal ? static_cast<int>(c->size) : 0;
        int scale = c->fetch == Fetch::Decimal ? c->digits : 0;
        m_fields.push_back(std::make_unique<QueryField>(*this, *c, precision, scale));
    }
    m_row = 0;
    m_active = true;
    if (afterOpen) afterOpen();
}

void SqlQuery::fetchAll(void* statement) {
    SQLHSTMT stmt = statement;
    auto fail = [&](SQLRETURN ret, const char* what) { check(ret, SQL_HANDLE_STMT, stmt, what); };
    const bool blocks = std::all_of(m_columns.begin(), m_columns.end(), [](const auto& c) { return c->bounded(); });

    if (blocks) {
        size_t rowBytes = 0;
        for (const auto& c : m_columns) rowBytes += c->elementBytes + sizeof(SQLLEN);
        const size_t rows = std::clamp<size_t>(kBlockBytes / std::max<size_t>(rowBytes, 1), 1,
                                               static_cast<size_t>(m_fetchRows));
        SQLULEN fetched = 0;
        fail(SQLSetStmtAttrW(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
             "SQLSetStmtAttr(SQL_ATTR_ROW_BIND_TYPE)");
        fail(SQLSetStmtAttrW(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0),
             "SQLSetStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE)");
        fail(SQLSetStmtAttrW(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), "SQLSetStmtAttr(SQL_ATTR_ROWS_FETCHED_PTR)");
        std::vector<SQLUSMALLINT> status(rows);
        fail(SQLSetStmtAttrW(stmt, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0), "SQLSetStmtAttr(SQL_ATTR_ROW_STATUS_PTR)");
        for (size_t i = 0; i < m_columns.size(); ++i) {
            Column& c = *m_columns[i];
            c.buffer.assign(c.elementBytes * rows, 0);
            c.indicators.assign(rows, 0);
            fail(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(i + 1), c.cType, c.buffer.data(),
                            static_cast<SQLLEN>(c.elementBytes), c.indicators.data()),
                 "SQLBindCol");
        }
        for (;;) {
            SQLRETURN ret = SQLFetch(stmt);
            if (ret == SQL_NO_DATA) break;
            fail(ret, "SQLFetch");
            for (SQLULEN r = 0; r < fetched; ++r) {
                if (status[r] == SQL_ROW_ERROR) fail(SQL_ERROR, "SQLFetch");
                for (auto& c : m_columns) {
                    SQLLEN length = c->indicators[r];
                    if (length != SQL_NULL_DATA && c->fetch == Fetch::Text &&
                        (length == SQL_NO_TOTAL || static_cast<size_t>(length) + 2 > c->elementBytes))
                        throw rt::Exception(u"The text of the column " + c->name + u" is longer than its declared size");
                    c->append(c->buffer.data() + r * c->elementBytes, length);
                }
                ++m_rowCount;
            }
        }
        SQLFreeStmt(stmt, SQL_UNBIND);
        for (auto& c : m_columns) {
            c->buffer = {};
            c->indicators = {};
        }
        return;
    }

    // Some column has no bound length: one row at a time, every value read with SQLGetData.
    std::vector<unsigned char> piece;
    for (;;) {
        SQLRETURN ret = SQLFetch(stmt);
        if (ret == SQL_NO_DATA) break;
        fail(ret, "SQLFetch");
        for (size_t i = 0; i < m_columns.size(); ++i) {
            Column& c = *m_columns[i];
            const auto col = static_cast<SQLUSMALLINT>(i + 1);
            if (c.fetch != Fetch::Text) {
                piece.assign(c.elementBytes, 0);
                SQLLEN length = 0;
                fail(SQLGetData(stmt, col, c.cType, piece.data(), static_cast<SQLLEN>(piece.size()), &length), "SQLGetData");
                c.append(piece.data(), length);
                continue;
            }
            std::vector<unsigned char> whole;
            bool isNull = false;
            for (;;) {
                piece.assign(16384, 0);
                SQLLEN length = 0;
                SQLRETURN r = SQLGetData(stmt, col, SQL_C_WCHAR, piece.data(), static_cast<SQLLEN>(piece.size()), &length);
                if (r == SQL_NO_DATA) break;
                fail(r, "SQLGetData");
                if (length == SQL_NULL_DATA) { isNull = true; break; }
                size_t room = piece.size() - 2;  // the terminator takes the last unit
                size_t got = (length == SQL_NO_TOTAL || static_cast<size_t>(length) > room) ? room
                                                                                           : static_cast<size_t>(length);
                whole.insert(whole.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
                if (r == SQL_SUCCESS) break;
            }
            c.append(whole.data(), isNull ? SQL_NULL_DATA : static_cast<SQLLEN>(whole.size()));
        }
        ++m_rowCount;
    }
}

void SqlQuery::close() {
    if (!m_active) return;
    m_active = false;
    m_fields.clear();
    m_columns.clear();
    m_rowCount = 0;
    m_row = 0;
    if (afterClose) afterClose();
}

} // namespace plova::app::db
