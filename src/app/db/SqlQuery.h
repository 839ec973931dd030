#pragma once
// A query on the sales database: its SQL text runs forward-only and read-only, every row is fetched
// into memory, and the result is read through the dataset interface.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "runtime/Dataset.h"

namespace plova::app::db {

class SqlConnection;

class SqlQuery : public rt::Dataset {
public:
    explicit SqlQuery(SqlConnection* connection = nullptr);
    ~SqlQuery() override;  ///< drops the rows without firing afterClose
    SqlQuery(const SqlQuery&) = delete;
    SqlQuery& operator=(const SqlQuery&) = delete;

    /// The connection the query runs on; closing that connection closes the query.
    void setConnection(SqlConnection* connection);
    SqlConnection* connection() const { return m_connection; }

    /// The SQL text as lines; the text sent is the lines joined by CR LF.
    QStringList& sql() { return m_sql; }
    const QStringList& sql() const { return m_sql; }
    QString sqlText() const;
    /// Splits at CR LF, so that sqlText() gives back exactly @p text.
    void setSqlText(const QString& text);

    /// Runs the text on the connection and fetches every row; fires afterOpen. Does nothing when already
    /// open. Fails with rt::Exception (the driver's message; a timeout says so) and stays closed when
    /// the connection is not open or the server rejects the text.
    void open();
    /// Drops the rows and fires afterClose when it was open.
    void close();

    std::function<void()> afterOpen;
    std::function<void()> afterClose;

    /// Rows fetched per call to the driver (a block of bound columns); a tuning knob.
    void setFetchRows(int rows) { m_fetchRows = rows > 0 ? rows : 1; }

    // rt::Dataset
    bool active() const override { return m_active; }
    int fieldCount() const override;
    rt::Field& field(int index) override;
    using rt::Dataset::field;
    void first() override { m_row = 0; }
    void next() override;
    bool eof() const override;
    int64_t recordCount() const override;
    rt::Bookmark bookmark() const override { return m_row; }
    void gotoBookmark(rt::Bookmark bookmark) override;

    /// 0-based current row.
    int64_t currentRow() const { return m_row; }

    struct Column;   // storage of one result column
    class QueryField;

private:
    void fetchAll(void* statement);

    SqlConnection* m_connection;
    QStringList m_sql;
    bool m_active = false;
    int m_fetchRows = 512;
    int64_t m_row = 0;
    int64_t m_rowCount = 0;
    std::vector<std::unique_ptr<Column>> m_columns;
    std::vector<std::unique_ptr<QueryField>> m_fields;
};

} // namespace plova::app::db
