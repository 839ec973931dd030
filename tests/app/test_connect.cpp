// The main window's connection handling against the loopback TDS server: the button states that follow
// the connection and the queries, the inputs copied onto the connection, and the messages of a failed
// connect.

#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include "DbTestSupport.h"
#include "TdsServer.h"
#include "app/AppErrors.h"
#include "app/MainWindow.h"
#include "app/MessageBoxes.h"
#include "app/RadioGroup.h"
#include "app/db/SqlConnection.h"
#include "app/db/SqlQuery.h"
#include "platform/DataProtection.h"
#include "runtime/Color.h"

using namespace plova;
using app::MessageKind;
using app::MessageRecorder;
using app::TfrmExport_BRAXOLD_PLOVA;

namespace {

const char* kHandlers = R"([
  {"sql": "select 2 as two", "result": {"columns": [{"name": "two", "type": "int"}], "rows": [[2]]}}
])";

// The four action buttons as one word: a letter for each enabled one, "-" for a disabled one, in the
// order Connect, Disconnect, Preview, Export.
QString buttons(const TfrmExport_BRAXOLD_PLOVA& w) {
    QString s;
    s += w.btnConnect->isEnabled() ? u'C' : u'-';
    s += w.btnDisconnect->isEnabled() ? u'D' : u'-';
    s += w.btnPreview->isEnabled() ? u'P' : u'-';
    s += w.btnExport->isEnabled() ? u'E' : u'-';
    return s;
}

QColor qcolor(rt::TColor color) {
    const rt::TColor rgb = rt::ColorToRGB(color);
    return QColor(rt::GetRValue(rgb), rt::GetGValue(rgb), rt::GetBValue(rgb));
}

}  // namespace

class TestConnect : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_exeDir;
    std::unique_ptr<test::TdsServer> m_server;

    // A window whose settings file lies in this test's folder, with the inputs of the loopback server.
    std::unique_ptr<TfrmExport_BRAXOLD_PLOVA> window(int port) {
        auto w = std::make_unique<TfrmExport_BRAXOLD_PLOVA>();
        w->setExecutablePath(m_exeDir->filePath(QStringLiteral("Plova_Export_BRAXOLD_PLOVA.exe")));
        w->FConnection->setLoginTimeout(5);
        w->lblserver->setText(QStringLiteral("127.0.0.1"));
        w->lblport->setText(QString::number(port));
        w->lbluser->setText(test::kUser);
        w->lblpassw->setText(test::kPassword);
        w->lbldb->setText(test::kDatabase);
        return w;
    }

    // The window shown and active, so that focus moves can be seen; the update check stays off.
    static void showActive(TfrmExport_BRAXOLD_PLOVA& w) {
        w.show();
        w.timerCekRelease->stop();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
    }

    static void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        // Nothing of the tests may reach the real user's folders.
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toLocal8Bit());
        qputenv("PLOVA_KEY_DIR", m_home.filePath("keys").toLocal8Bit());
        platform::setKeyDirectory(m_home.filePath("keys").toStdString());
        m_server = std::make_unique<test::TdsServer>(test::serverConfig(kHandlers));
        QVERIFY2(m_server->started(), m_server->startError().c_str());
    }

    void cleanupTestCase() { m_server.reset(); }

    void init() {
        m_exeDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_exeDir->isValid());
    }

    // Start -> Connected -> a query open -> queries closed -> Disconnected -> Connected -> Closing.
    void buttonStatesFollowTheConnectionAndTheQueries() {
        MessageRecorder boxes;
        auto w = window(m_server->port());
        QCOMPARE(buttons(*w), QString("CD--"));

        click(w->btnDisconnect);  // nothing is open: nothing happens
        QCOMPARE(buttons(*w), QString("CD--"));
        QVERIFY(!w->FConnection->connected());

        click(w->btnConnect);
        QVERIFY2(boxes.messages().empty(), qPrintable(boxes.messages().empty() ? "" : boxes.last().text));
        QVERIFY(w->FConnection->connected());
        QCOMPARE(buttons(*w), QString("-DP-"));

        w->tblmaster->sql() = QStringList{QStringLiteral("select 2 as two")};
        w->tblmaster->open();
        QCOMPARE(buttons(*w), QString("-DPE"));
        w->tblmaster->close();
        QCOMPARE(buttons(*w), QString("-DP-"));
        w->tblmaster->open();
        QCOMPARE(buttons(*w), QString("-DPE"));

        click(w->btnDisconnect);  // closes the query too
        QVERIFY(!w->FConnection->connected());
        QVERIFY(!w->tblmaster->active());
        QCOMPARE(buttons(*w), QString("C---"));
        click(w->btnDisconnect);  // already closed: nothing
        QCOMPARE(buttons(*w), QString("C---"));

        click(w->btnConnect);
        QCOMPARE(buttons(*w), QString("-DP-"));
        click(w->btnConnect);  // Connect closes first, then opens again
        QVERIFY(w->FConnection->connected());
        QCOMPARE(buttons(*w), QString("-DP-"));
        QCOMPARE(boxes.messages().size(), size_t(0));

        // Closing the window: the connection going with it changes no button.
        QVERIFY(w->close());
        QVERIFY(w->isClosing());
        w->FConnection->disconnect();
        QCOMPARE(buttons(*w), QString("-DP-"));
        QCOMPARE(boxes.messages().size(), size_t(0));
    }

    // Each failure shows the driver's own message in a plain box and leaves the buttons as they were:
    // from the start state, and after a connection that was closed again.
    void failedConnectShowsTheDriversMessage_data() {
        QTest::addColumn<bool>("closedPort");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("connectedBefore");
        QTest::addColumn<QString>("message");

        const QString wrong = QStringLiteral("[FreeTDS][SQL Server]Login failed for user 'sa'.");
        const QString noDb = QStringLiteral(
            "[FreeTDS][SQL Server]Login failed for user 'sa'.\n"
            "[FreeTDS][SQL Server]Cannot open database \"NOPE\" requested by the login. The login failed.");
        const QString refused =
            QStringLiteral("[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist");
        for (const bool before : {false, true}) {
            const char* when = before ? " after a disconnect" : " at start";
            QTest::addRow("wrong password%s", when) << false << "wrong-pass" << test::kDatabase << before << wrong;
            QTest::addRow("closed port%s", when) << true << test::kPassword << test::kDatabase << before
                                                 << refused;
            QTest::addRow("unknown database%s", when) << false << test::kPassword << "NOPE" << before << noDb;
        }
    }

    void failedConnectShowsTheDriversMessage() {
        QFETCH(bool, closedPort);
        QFETCH(QString, password);
        QFETCH(QString, database);
        QFETCH(bool, connectedBefore);
        QFETCH(QString, message);

        MessageRecorder boxes;
        auto w = window(m_server->port());
        QString before = QStringLiteral("CD--");
        if (connectedBefore) {
            click(w->btnConnect);
            QVERIFY(w->FConnection->connected());
            click(w->btnDisconnect);
            before = QStringLiteral("C---");
        }
        QCOMPARE(buttons(*w), before);
        QVERIFY(boxes.messages().empty());

        if (closedPort)
            w->lblport->setText(QString::number(test::closedPort()));
        w->lblpassw->setText(password);
        w->lbldb->setText(database);
        click(w->btnConnect);

        QCOMPARE(boxes.messages().size(), size_t(1));
        const app::ShownMessage& box = boxes.last();
        QCOMPARE(box.kind, MessageKind::Plain);
        QCOMPARE(box.caption, QString("Plova Exporter - BRAXOLD To PLOVA"));
        QCOMPARE(box.text, message);
        QVERIFY2(!box.text.contains(password), qPrintable(box.text));
        QVERIFY(!w->FConnection->connected());
        QCOMPARE(buttons(*w), before);
    }

    // The port is checked before anything reaches the network; the message quotes the box's text and
    // gets no full stop (the default error display would add one after "e").
    void portThatIsNoIntegerFailsBeforeConnecting_data() {
        QTest::addColumn<QString>("port");
        QTest::newRow("empty") << "";
        QTest::newRow("letters") << "14x3";
        QTest::newRow("blank") << " ";
        QTest::newRow("decimal") << "1433.0";
    }

    void portThatIsNoIntegerFailsBeforeConnecting() {
        QFETCH(QString, port);
        MessageRecorder boxes;
        auto w = window(m_server->port());
        const QStringList loginsBefore = m_server->logins();
        w->lblport->setText(port);
        click(w->btnConnect);

        QCOMPARE(boxes.messages().size(), size_t(1));
        QCOMPARE(boxes.last().kind, MessageKind::Plain);
        QCOMPARE(boxes.last().text, "'" + port + "' is not a valid integer value");
        // The attempt stopped at the port: the database was copied, the server not, nothing was sent.
        QCOMPARE(w->FConnection->database(), test::kDatabase);
        QVERIFY(w->FConnection->server().isEmpty());
        QCOMPARE(m_server->logins(), loginsBefore);
        QVERIFY(!w->FConnection->connected());
        QCOMPARE(buttons(*w), QString("CD--"));
    }

    void noConnectionTypeSelected() {
        MessageRecorder boxes;
        auto w = window(m_server->port());
        showActive(*w);
        w->lblauth->setItemIndex(-1);
        w->lblserver->setText(QStringLiteral("127.0.0.1"));  // the settings load gave the host name
        w->lblport->setText(QString::number(m_server->port()));
        w->btnConnect->setFocus();
        const QStringList loginsBefore = m_server->logins();
        click(w->btnConnect);

        QCOMPARE(boxes.messages().size(), size_t(1));
        QCOMPARE(boxes.last().kind, MessageKind::Plain);
        QCOMPARE(boxes.last().text, QString("Pilih tipe koneksi SQLServernya"));
        QVERIFY(w->FConnection->database().isEmpty());  // nothing was copied onto the connection
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->lblauth->button(0)));
        QCOMPARE(m_server->logins(), loginsBefore);
        QCOMPARE(buttons(*w), QString("CD--"));
    }

    // What each connect attempt hands to the connection: the boxes' texts and exactly two option lines.
    void inputsCopiedOntoTheConnection_data() {
        QTest::addColumn<int>("auth");
        QTest::addColumn<int>("provider");
        QTest::addColumn<QStringList>("options");
        const auto lines = [](const char* provider, const char* auth) {
            return QStringList{QStringLiteral("SQL Server.Provider=") + provider,
                               QStringLiteral("SQL Server.Authentication=") + auth};
        };
        QTest::newRow("server login, prDirect") << 1 << 4 << lines("prDirect", "auServer");
        QTest::newRow("windows, prDirect") << 0 << 4 << lines("prDirect", "auWindows");
        QTest::newRow("server login, prAuto") << 1 << 0 << lines("prAuto", "auServer");
        QTest::newRow("server login, prSQL") << 1 << 1 << lines("prSQL", "auServer");
        QTest::newRow("windows, prNativeClient") << 0 << 2 << lines("prNativeClient", "auWindows");
        QTest::newRow("server login, prCompact") << 1 << 3 << lines("prCompact", "auServer");
        QTest::newRow("no provider selected") << 1 << -1 << lines("", "auServer");
    }

    void inputsCopiedOntoTheConnection() {
        QFETCH(int, auth);
        QFETCH(int, provider);
        QFETCH(QStringList, options);
        MessageRecorder boxes;
        auto w = window(test::closedPort());  // nothing listens: every attempt ends quickly
        w->FConnection->specificOptions() = QStringList{QStringLiteral("SQL Server.ForceCreateDatabase=False")};
        w->lblauth->setItemIndex(auth);
        w->lblprovider->setCurrentIndex(provider);
        w->lblserver->setText(QStringLiteral("127.0.0.2"));
        w->lbluser->setText(QStringLiteral("operator"));
        w->lblpassw->setText(QStringLiteral("pa;ss}word"));
        w->lbldb->setText(QStringLiteral("dbOther"));
        w->lblport->setText(QStringLiteral("1533"));
        click(w->btnConnect);

        const app::db::SqlConnection& c = *w->FConnection;
        QCOMPARE(c.specificOptions(), options);
        QCOMPARE(c.server(), QString("127.0.0.2"));
        QCOMPARE(c.port(), 1533);
        QCOMPARE(c.database(), QString("dbOther"));
        QCOMPARE(c.username(), QString("operator"));  // passed on with Windows authentication too
        QVERIFY(!c.connected());
        QCOMPARE(boxes.messages().size(), size_t(1));
        QVERIFY2(!boxes.last().text.contains(QStringLiteral("pa;ss}word")), qPrintable(boxes.last().text));
    }

    // "Direct Native": a click empties the .DLL box, switches it by the new state and closes the
    // connection. The box is disabled in this window, so the test enables it first.
    void directNativeClick() {
        MessageRecorder boxes;
        auto w = window(m_server->port());
        showActive(*w);
        w->lblserver->setText(QStringLiteral("127.0.0.1"));
        click(w->btnConnect);
        QVERIFY(w->FConnection->connected());
        w->lbldirect->setEnabled(true);
        w->lbldll->setText(QStringLiteral("sqlncli.dll"));

        QTest::mouseClick(w->lbldirect, Qt::LeftButton, {}, QPoint(5, w->lbldirect->height() / 2));
        QVERIFY(!w->lbldirect->isChecked());
        QVERIFY(w->lbldll->text().isEmpty());
        QVERIFY(w->lbldll->isEnabled());
        QCOMPARE(w->lbldll->palette().color(QPalette::Base), qcolor(rt::clWindow));
        QVERIFY(!w->FConnection->connected());
        QCOMPARE(buttons(*w), QString("C---"));

        w->lbldll->setText(QStringLiteral("x.dll"));
        QTest::mouseClick(w->lbldirect, Qt::LeftButton, {}, QPoint(5, w->lbldirect->height() / 2));
        QVERIFY(w->lbldirect->isChecked());
        QVERIFY(w->lbldll->text().isEmpty());
        QVERIFY(!w->lbldll->isEnabled());
        QCOMPARE(w->lbldll->palette().color(QPalette::Base), qcolor(rt::clInactiveCaption));
        QVERIFY(boxes.messages().empty());
    }
};

QTEST_MAIN(TestConnect)
#include "test_connect.moc"
