// The connection and the query against the loopback TDS server through unixODBC and FreeTDS: logins,
// the driver's own messages, timeouts, and the SQL text as the server receives it.

#include <gtest/gtest.h>

#include <memory>

#include "DbTestSupport.h"
#include "TdsServer.h"
#include "app/db/SqlQuery.h"
#include "runtime/Exceptions.h"

using namespace plova::app::db;
using namespace plova::test;

namespace {

const char* kHandlers = R"([
  {"regex": "(?s).*MARKER.*", "result": {"columns": [{"name": "one", "type": "int"}], "rows": [[1]]}},
  {"sql": "select * from NOWHERE", "error": {"number": 208, "message": "Invalid object name 'NOWHERE'."}},
  {"sql": "select slow", "hang": true},
  {"sql": "select 2", "result": {"columns": [{"name": "two", "type": "int"}], "rows": [[2]]}}
])";

std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const plova::rt::Exception& e) {
        return e.what();
    }
    return "(no exception)";
}

class Server : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = std::make_unique<TdsServer>(serverConfig(kHandlers)); }
    static void TearDownTestSuite() { s_server.reset(); }
    void SetUp() override {
        ASSERT_TRUE(s_server->started()) << s_server->startError();
        s_server->setConfig(serverConfig(kHandlers));
    }
    static std::unique_ptr<TdsServer> s_server;
};
std::unique_ptr<TdsServer> Server::s_server;

} // namespace

TEST_F(Server, LoginSucceedsAndEventsFireOncePerChange) {
    SqlConnection conn;
    int connects = 0, disconnects = 0;
    conn.afterConnect = [&] { ++connects; };
    conn.afterDisconnect = [&] { ++disconnects; };
    configure(conn, s_server->port());
    conn.connect();
    EXPECT_TRUE(conn.connected());
    EXPECT_EQ(conn.driver().family, DriverFamily::FreeTds);
    conn.connect();  // already open: nothing
    EXPECT_EQ(connects, 1);
    conn.disconnect();
    conn.disconnect();
    EXPECT_FALSE(conn.connected());
    EXPECT_EQ(disconnects, 1);
    conn.connect();  // and again after a disconnect
    EXPECT_EQ(connects, 2);
}

struct LoginCase {
    const char* name;
    const char* user;
    const char* password;
    const char* database;
    const char* message;  // the whole message as the driver gives it
};

class Login : public Server, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(Login, RefusedLoginReportsTheDriversMessageWithoutThePassword) {
    const LoginCase& c = GetParam();
    SqlConnection conn;
    bool connected = false;
    conn.afterConnect = [&] { connected = true; };
    configure(conn, s_server->port(), QString::fromUtf8(c.user), QString::fromUtf8(c.password),
              QString::fromUtf8(c.database));
    const std::string message = messageOf([&] { conn.connect(); });
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(message.find(c.password), std::string::npos);
    EXPECT_FALSE(conn.connected());
    EXPECT_FALSE(connected);
}

INSTANTIATE_TEST_SUITE_P(
    Refused, Login,
    ::testing::Values(
        LoginCase{"WrongPassword", "sa", "wrong-pass", "BRAXOLD",
                  "[FreeTDS][SQL Server]Login failed for user 'sa'."},
        LoginCase{"UnknownUser", "bob", "s3cret", "BRAXOLD", "[FreeTDS][SQL Server]Login failed for user 'bob'."},
        LoginCase{"UnknownDatabase", "sa", "s3cret", "NOPE",
                  "[FreeTDS][SQL Server]Login failed for user 'sa'.\n"
                  "[FreeTDS][SQL Server]Cannot open database \"NOPE\" requested by the login. The login failed."}),
    [](const auto& info) { return std::string(info.param.name); });

class Passwords : public Server, public ::testing::WithParamInterface<const char*> {};

TEST_P(Passwords, PasswordsWithConnectionStringCharactersLogIn) {
    const QString password = QString::fromUtf8(GetParam());
    s_server->setConfig(serverConfig(kHandlers, password));
    SqlConnection conn;
    configure(conn, s_server->port(), kUser, password);
    EXPECT_NO_THROW(conn.connect());
    EXPECT_TRUE(conn.connected());
}

INSTANTIATE_TEST_SUITE_P(Special, Passwords,
                         ::testing::Values("p;w", "p}w", "{p}", "a=b;c}", "}}", "Üñí;cødé €", " blank "));

TEST_F(Server, ClosedPortFailsWithAMessage) {
    SqlConnection conn;
    configure(conn, closedPort());
    conn.setLoginTimeout(5);
    const std::string message = messageOf([&] { conn.connect(); });
    EXPECT_NE(message.find("Unable to connect"), std::string::npos) << message;
    EXPECT_EQ(message.find("s3cret"), std::string::npos);
    EXPECT_FALSE(conn.connected());
}

TEST(SilentServer, LoginTimeoutIsNamedInTheMessage) {
    TdsServer silent(serverConfig("[]"), /*silent=*/true);
    ASSERT_TRUE(silent.started()) << silent.startError();
    SqlConnection conn;
    configure(conn, silent.port());
    conn.setLoginTimeout(1);
    const std::string message = messageOf([&] { conn.connect(); });
    EXPECT_EQ(message.rfind("Login timeout expired", 0), 0u) << message;
    EXPECT_FALSE(conn.connected());
}

TEST_F(Server, QueryTimeoutIsNamedInTheMessageAndTheConnectionStaysUsable) {
    SqlConnection conn;
    configure(conn, s_server->port());
    conn.setQueryTimeout(1);
    conn.connect();
    SqlQuery query(&conn);
    query.setSqlText(QStringLiteral("select slow"));
    const std::string message = messageOf([&] { query.open(); });
    EXPECT_EQ(message.rfind("Query timeout expired", 0), 0u) << message;
    EXPECT_FALSE(query.active());
    query.setSqlText(QStringLiteral("select 2"));
    query.open();
    EXPECT_EQ(query.field(0).value().toInt64(), 2);
}

TEST_F(Server, ServerSideErrorsCarryTheServersTextAndLeaveTheQueryClosed) {
    SqlConnection conn;
    configure(conn, s_server->port());
    conn.connect();
    SqlQuery query(&conn);
    bool opened = false;
    query.afterOpen = [&] { opened = true; };
    query.setSqlText(QStringLiteral("select * from NOWHERE"));
    EXPECT_EQ(messageOf([&] { query.open(); }), "[FreeTDS][SQL Server]Invalid object name 'NOWHERE'.");
    query.setSqlText(QStringLiteral("select unknown"));
    EXPECT_EQ(messageOf([&] { query.open(); }),
              "[FreeTDS][SQL Server]The test server has no answer for this SQL text.");
    EXPECT_FALSE(query.active());
    EXPECT_FALSE(opened);
    EXPECT_EQ(query.fieldCount(), 0);
}

TEST_F(Server, QueryOnAClosedConnectionFails) {
    SqlConnection conn;
    SqlQuery query(&conn);
    query.setSqlText(QStringLiteral("select 2"));
    EXPECT_EQ(messageOf([&] { query.open(); }), "The connection is not open");
    SqlQuery orphan;
    EXPECT_EQ(messageOf([&] { orphan.open(); }), "The connection is not open");
}

TEST_F(Server, TheServerReceivesTheTextByteForByte) {
    SqlConnection conn;
    configure(conn, s_server->port());
    conn.connect();
    SqlQuery query(&conn);
    query.sql() << QStringLiteral("SELECT -- MARKER")
                << QStringLiteral("ms.sgm_spgm_name as SalesmanNama,\t")
                << QStringLiteral("mo.cm_bill_adrress1 as\tOutletAddress,")
                << QString()
                << QStringLiteral("AND h.invh_invoice_no is not null  ")
                << QStringLiteral("AND h.invh_invoice_no LIKE '%O''Brien' AND x = N'Café € Ünï 😀'")
                << QString();
    const QString text = query.sqlText();
    ASSERT_EQ(text.count(QStringLiteral("\r\n")), 6);
    query.open();
    EXPECT_EQ(query.recordCount(), 1);
    const QStringList received = s_server->sqlTexts();
    ASSERT_FALSE(received.isEmpty());
    EXPECT_EQ(received.last(), text);
    EXPECT_EQ(received.last().toUtf8().toHex(), text.toUtf8().toHex());
}

TEST(SqlText, SetAndGetRoundTripExactly) {
    SqlQuery query;
    for (const QString& text : {QStringLiteral("a\r\nb\r\n"), QStringLiteral("\r\n\r\nx"), QStringLiteral("one"),
                                QStringLiteral("lone\nfeed\rcr\r\n\t end ")}) {
        query.setSqlText(text);
        EXPECT_EQ(query.sqlText(), text);
    }
    query.sql().clear();
    query.sql() << QStringLiteral("SELECT") << QString() << QStringLiteral("FROM t");
    EXPECT_EQ(query.sqlText(), QStringLiteral("SELECT\r\n\r\nFROM t"));
}

TEST_F(Server, DisconnectClosesItsQueriesBeforeReportingTheDisconnect) {
    std::vector<std::string> events;
    auto conn = std::make_unique<SqlConnection>();
    configure(*conn, s_server->port());
    conn->afterDisconnect = [&] { events.push_back("disconnect"); };
    conn->connect();
    SqlQuery open1(conn.get()), open2(conn.get()), closed(conn.get());
    open1.afterClose = [&] { events.push_back("close 1"); };
    open2.afterClose = [&] { events.push_back("close 2"); };
    closed.afterClose = [&] { events.push_back("close of a closed query"); };
    open1.setSqlText(QStringLiteral("select 2"));
    open2.setSqlText(QStringLiteral("select 2"));
    open1.open();
    open2.open();
    conn->disconnect();
    EXPECT_EQ(events, (std::vector<std::string>{"close 1", "close 2", "disconnect"}));
    EXPECT_FALSE(open1.active());

    // A query that outlives its connection is left without one, not with a dangling pointer.
    conn.reset();
    EXPECT_EQ(open1.connection(), nullptr);
    EXPECT_EQ(messageOf([&] { open1.open(); }), "The connection is not open");
}

TEST_F(Server, SeveralConnectionsWorkAtTheSameTime) {
    SqlConnection first, second;
    configure(first, s_server->port());
    configure(second, s_server->port());
    first.connect();
    second.connect();  // the first stays open meanwhile
    SqlQuery a(&first), b(&second);
    a.setSqlText(QStringLiteral("select 2"));
    b.setSqlText(QStringLiteral("select 2"));
    b.open();
    a.open();
    EXPECT_EQ(a.field(0).value().toInt64(), 2);
    EXPECT_EQ(b.field(0).value().toInt64(), 2);
}
