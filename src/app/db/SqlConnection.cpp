#include "app/db/SqlConnection.h"

#include <algorithm>

#include "app/db/SqlQuery.h"
#include "runtime/Numbers.h"

namespace plova::app::db {

namespace {

std::u16string u16(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

const QString kOptionPrefix = QStringLiteral("SQL Server.");

} // namespace

SqlConnection::SqlConnection() = default;

SqlConnection::~SqlConnection() {
    try {
        disconnect();
    } catch (...) {
        // A failing event handler must not escape a destructor.
    }
    for (SqlQuery* q : std::vector<SqlQuery*>(m_queries)) q->setConnection(nullptr);
}

void SqlConnection::attach(SqlQuery* query) {
    if (std::find(m_queries.begin(), m_queries.end(), query) == m_queries.end()) m_queries.push_back(query);
}

void SqlConnection::detach(SqlQuery* query) {
    m_queries.erase(std::remove(m_queries.begin(), m_queries.end(), query), m_queries.end());
}

SqlConnection::Options SqlConnection::parseOptions() const {
    Options options;
    for (const QString& line : m_options) {
        const auto eq = line.indexOf(u'=');
        const QString name = eq < 0 ? line : line.left(eq);
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        if (name.compare(kOptionPrefix + QStringLiteral("Provider"), Qt::CaseInsensitive) == 0) {
            auto p = providerFromName(u16(value));
            if (!p) throw rt::Exception(u16(QStringLiteral("Unknown provider '%1'").arg(value)));
            options.provider = *p;
        } else if (name.compare(kOptionPrefix + QStringLiteral("Authentication"), Qt::CaseInsensitive) == 0) {
            auto a = authenticationFromName(u16(value));
            if (!a) throw rt::Exception(u16(QStringLiteral("Unknown authentication '%1'").arg(value)));
            options.authentication = *a;
        } else if (!line.trimmed().isEmpty()) {
            throw rt::Exception(u16(QStringLiteral("Unknown connection option '%1'").arg(name)));
        }
    }
    return options;
}

ConnectionParams SqlConnection::params(const Options& options) const {
    ConnectionParams p;
    p.server = u16(m_server);
    p.port = m_port;
    p.database = u16(m_database);
    p.user = u16(m_user);
    p.password = u16(m_password);
    p.authentication = options.authentication;
    return p;
}

std::u16string SqlConnection::connectionString(const std::vector<std::u16string>& installed,
                                               std::u16string_view freeTdsLibrary) const {
    const Options options = parseOptions();
    return buildConnectionString(chooseDriver(options.provider, installed, freeTdsLibrary), params(options));
}

void SqlConnection::connect() {
    if (connected()) return;
    if (beforeConnect) beforeConnect();

    const Options options = parseOptions();
    if (m_port < 0 || m_port > 65535)
        throw rt::Exception(u"The port " + rt::IntToStr(m_port) + u" is outside 0..65535");
    DriverChoice driver = chooseDriver(options.provider, installedDrivers(), freeTdsLibraryPath());
    const std::u16string text = buildConnectionString(driver, params(options));

    Handle dbc(SQL_HANDLE_DBC, environment().get());
    if (m_loginTimeout > 0) {
        dbc.check(SQLSetConnectAttrW(dbc.get(), SQL_ATTR_LOGIN_TIMEOUT,
                                     reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_loginTimeout)), 0),
                  "SQLSetConnectAttr(SQL_ATTR_LOGIN_TIMEOUT)");
    }
    SQLRETURN ret = SQLDriverConnectW(dbc.get(), nullptr, const_cast<SQLWCHAR*>(toSqlWide(text)),
                                      static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr,
                                      SQL_DRIVER_NOPROMPT);
    if (ret != SQL_SUCCESS && ret != SQL_SUCCESS_WITH_INFO) {
        auto records = diagnostics(SQL_HANDLE_DBC, dbc.get());
        std::u16string message = messageOf(records);
        bool timedOut = false;
        for (const auto& r : records) timedOut = timedOut || r.state == "HYT00" || r.state == "HYT01";
        if (timedOut) {
            std::u16string head = u"Login timeout expired: the server " + u16(m_server);
            if (m_port > 0) head += u" port " + rt::IntToStr(m_port);
            head += u" did not answer within " + rt::IntToStr(m_loginTimeout) + u" s";
            message = message.empty() ? head : head + u"\n" + message;
        }
        if (message.empty()) message = u"Cannot connect to the server " + u16(m_server);
        throw OdbcError(message, std::move(records));
    }
    m_driver = std::move(driver);
    m_dbc = std::move(dbc);
    if (afterConnect) afterConnect();
}

void SqlConnection::disconnect() {
    if (!connected()) return;
    // The queries hold their rows in memory, but what they show belongs to this connection.
    for (SqlQuery* q : std::vector<SqlQuery*>(m_queries)) q->close();
    SQLDisconnect(m_dbc.get());
    m_dbc.reset();
    if (afterDisconnect) afterDisconnect();
}

} // namespace plova::app::db
