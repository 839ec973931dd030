#pragma once
// The connection to the sales database: inputs set one by one, then connect() opens an ODBC
// connection through the driver that the provider option chooses.

#include <QString>
#include <QStringList>

#include <functional>

#include "app/db/ConnectionString.h"
#include "app/db/Odbc.h"

namespace plova::app::db {

class SqlQuery;

class SqlConnection {
public:
    /// Seconds; the driver gives up logging in after this.
    static constexpr int kDefaultLoginTimeout = 15;
    /// Seconds a statement may run (10 minutes); 0 waits for ever.
    static constexpr int kDefaultQueryTimeout = 600;

    SqlConnection();
    ~SqlConnection();  ///< disconnects (as disconnect()) and leaves its queries without a connection
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    void setServer(const QString& server) { m_server = server; }
    void setPort(int port) { m_port = port; }
    void setDatabase(const QString& database) { m_database = database; }
    void setUsername(const QString& user) { m_user = user; }
    void setPassword(const QString& password) { m_password = password; }
    const QString& server() const { return m_server; }
    int port() const { return m_port; }
    const QString& database() const { return m_database; }
    const QString& username() const { return m_user; }

    /// Provider-specific options, one "Name=Value" per line. Read at connect():
    /// "SQL Server.Provider=<prAuto|prSQL|prNativeClient|prCompact|prDirect>" (empty: prAuto) and
    /// "SQL Server.Authentication=<auWindows|auServer>" (default auServer); any other line fails.
    QStringList& specificOptions() { return m_options; }
    const QStringList& specificOptions() const { return m_options; }

    void setLoginTimeout(int seconds) { m_loginTimeout = seconds; }
    int loginTimeout() const { return m_loginTimeout; }
    void setQueryTimeout(int seconds) { m_queryTimeout = seconds; }
    int queryTimeout() const { return m_queryTimeout; }

    /// Fired by connect() before anything else; an exception thrown there aborts the attempt.
    std::function<void()> beforeConnect;
    std::function<void()> afterConnect;
    /// Fired when disconnect() closes an open connection.
    std::function<void()> afterDisconnect;

    /// Runs beforeConnect, opens the connection (no login dialog) and runs afterConnect.
    /// When already connected it does nothing at all.
    /// Failures (unreachable server, refused login, unknown database, bad option, missing driver) throw
    /// rt::Exception with the driver's message; the password never appears in it.
    void connect();
    /// Closes the open queries on this connection (each fires its afterClose), closes the connection and
    /// fires afterDisconnect; does nothing when not connected.
    void disconnect();
    bool connected() const { return static_cast<bool>(m_dbc); }

    /// The driver that connect() chose (empty before the first successful connect).
    const DriverChoice& driver() const { return m_driver; }
    /// The live ODBC connection handle (for queries).
    const Handle& handle() const { return m_dbc; }

    /// The connection string for the current inputs and options, without connecting. For tests and
    /// diagnostics: it contains the password, so it is never logged or shown.
    std::u16string connectionString(const std::vector<std::u16string>& installed,
                                    std::u16string_view freeTdsLibrary) const;

private:
    friend class SqlQuery;
    void attach(SqlQuery* query);
    void detach(SqlQuery* query);

    struct Options {
        Provider provider = Provider::Auto;
        Authentication authentication = Authentication::Server;
    };
    Options parseOptions() const;
    ConnectionParams params(const Options& options) const;

    QString m_server;
    int m_port = 0;
    QString m_database;
    QString m_user;
    QString m_password;
    QStringList m_options;
    int m_loginTimeout = kDefaultLoginTimeout;
    int m_queryTimeout = kDefaultQueryTimeout;
    DriverChoice m_driver;
    Handle m_dbc;
    std::vector<SqlQuery*> m_queries;
};

} // namespace plova::app::db
