// The main window's Preview against the loopback TDS server: the sales query's text as the server
// receives it, the grid that shows the result, the empty result, a server error and the stock-type check;
// and the SQL templates themselves.

#include <QtTest>

#include <QClipboard>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include "DbTestSupport.h"
#include "TdsServer.h"
#include "app/DatasetTableModel.h"
#include "app/MainWindow.h"
#include "app/MessageBoxes.h"
#include "app/RadioGroup.h"
#include "app/SqlTemplates.h"
#include "app/db/SqlConnection.h"
#include "app/db/SqlQuery.h"
#include "notices/Notices.h"
#include "platform/DataProtection.h"
#include "platform/Tone.h"
#include "runtime/FormatSettings.h"

using namespace plova;
using app::MessageKind;
using app::MessageRecorder;
using app::TfrmExport_BRAXOLD_PLOVA;

namespace {

// The sales query is told apart by its start; the filters pick the answer.
const char* kHandlers = R"([
  {"regex": "SELECT\r\n\\(select TOP 1 br_branch_ud1 .*LIKE '%EMPTY'.*",
   "result": {"columns": [{"name": "DistID", "type": "varchar", "length": 20},
                          {"name": "Nomor", "type": "int"}], "rows": []}},
  {"regex": "SELECT\r\n\\(select TOP 1 br_branch_ud1 .*LIKE '%BAD'.*",
   "error": {"number": 207, "message": "Invalid column name 'invd_gone'."}},
  {"regex": "SELECT\r\n\\(select TOP 1 br_branch_ud1 .*",
   "result": {"columns": [{"name": "DistID", "type": "varchar", "length": 20},
                          {"name": "INVNumber", "type": "varchar", "length": 30},
                          {"name": "Nomor", "type": "int"},
                          {"name": "Keterangan", "type": "nvarchar", "length": 100}],
              "rows": [["D01", "INV-0001", 1, "Kirim pagi"], ["D01", "INV-0002", 2, null]]}}
])";

const QString kLine57 = QStringLiteral(
    "convert(varchar(10), h.invh_invoice_date, 120) >= '%1' and convert(varchar(10), h.invh_invoice_date, 120) <= '%2'");
const QString kSalesmanComment = QStringLiteral("-- AND h.invh_spgm_id=SLSXXX");
const QString kInvoiceComment = QStringLiteral("-- AND h.invh_invoice_no LIKE INVXXX");

class SilentSink : public platform::ToneSink {
public:
    void play(uint16_t, int32_t) override {}
};

bool isSalesQuery(const QString& sql) { return sql.startsWith(QStringLiteral("SELECT\r\n(select TOP 1 br_branch_ud1 ")); }

QString buttons(const TfrmExport_BRAXOLD_PLOVA& w) {
    QString s;
    s += w.btnConnect->isEnabled() ? u'C' : u'-';
    s += w.btnDisconnect->isEnabled() ? u'D' : u'-';
    s += w.btnPreview->isEnabled() ? u'P' : u'-';
    s += w.btnExport->isEnabled() ? u'E' : u'-';
    return s;
}

}  // namespace

class TestPreview : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_exeDir;
    std::unique_ptr<test::TdsServer> m_server;
    QStringList m_notices;

    // A window connected to the loopback server, dates 31/01/2017 on both sides. @p shown: shown and
    // active (focus moves can be seen), with the update check off.
    std::unique_ptr<TfrmExport_BRAXOLD_PLOVA> connectedWindow(bool shown = false) {
        auto w = std::make_unique<TfrmExport_BRAXOLD_PLOVA>();
        w->setExecutablePath(m_exeDir->filePath(QStringLiteral("Plova_Export_BRAXOLD_PLOVA.exe")));
        if (shown) {
            w->show();
            w->timerCekRelease->stop();
            w->activateWindow();
            if (!QTest::qWaitForWindowActive(w.get()))
                return nullptr;
        }
        w->lblserver->setText(QStringLiteral("127.0.0.1"));
        w->lblport->setText(QString::number(m_server->port()));
        w->lbluser->setText(test::kUser);
        w->lblpassw->setText(test::kPassword);
        w->lbldb->setText(test::kDatabase);
        w->lbltgl1->setDate(QDate(2017, 1, 31));
        w->lbltgl2->setDate(QDate(2017, 1, 31));
        QTest::mouseClick(w->btnConnect, Qt::LeftButton);
        if (!w->FConnection->connected())
            return nullptr;
        return w;
    }

    QStringList salesQueries() const {
        QStringList out;
        for (const QString& sql : m_server->sqlTexts())
            if (isSalesQuery(sql))
                out << sql;
        return out;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        // Nothing of the tests may reach the real user's folders, the sound device or a dialog.
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toLocal8Bit());
        qputenv("PLOVA_KEY_DIR", m_home.filePath("keys").toLocal8Bit());
        platform::setKeyDirectory(m_home.filePath("keys").toStdString());
        notices::seams::setToneSinkFactory([] { return std::make_unique<SilentSink>(); });
        notices::seams::setMessageBoxHook([this](QMessageBox& box) { m_notices << box.text(); });
        // The marker file that makes the final text land on the clipboard.
        const QString marker = m_home.filePath("marker");
        QFile file(marker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        notices::noticeSettings().scrambledMarkerPath = notices::MirrorText(marker);
        // The process-wide formats as the shown window sets them.
        rt::FormatSettings& formats = rt::formatSettings();
        formats.DateSeparator = u'/';
        formats.DecimalSeparator = u'.';
        formats.ShortDateFormat = u"dd/mm/yyyy";

        m_server = std::make_unique<test::TdsServer>(test::serverConfig(kHandlers));
        QVERIFY2(m_server->started(), m_server->startError().c_str());
    }

    void cleanupTestCase() {
        m_server.reset();
        notices::seams::setMessageBoxHook({});
        notices::seams::setToneSinkFactory({});
    }

    void init() {
        m_exeDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_exeDir->isValid());
        m_notices.clear();
    }

    // The templates line by line as the server must read them: every tab and trailing blank counts.
    void templatesAreExact_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("sha256");  // of the lines joined by CR LF, in UTF-8
        QTest::newRow("sales") << app::salesTemplateLines() << 64
                               << QByteArray("3536e1bd4c8b45ee2539acb7a7e20350c25e3b4f0d799ec9d59e6a5614acdcee");
        QTest::newRow("product list") << app::productListTemplateLines() << 20
                                      << QByteArray("a50810bf63a8ab14fbadb82154602e74f830530159f149e7b7ac4fb62b2303af");
        QTest::newRow("master") << app::masterTemplateLines() << 130
                                << QByteArray("44cdad7d41d7adeb893cd63b584b146209333ace89851df7572fe0c464becf77");
    }

    void templatesAreExact() {
        QFETCH(QStringList, lines);
        QFETCH(int, count);
        QFETCH(QByteArray, sha256);
        QCOMPARE(lines.size(), count);
        const QByteArray text = app::joinSqlLines(lines).toUtf8();
        QCOMPARE(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex(), sha256);
    }

    void windowHoldsTheTemplates() {
        TfrmExport_BRAXOLD_PLOVA w;
        QCOMPARE(w.sql_penjualan_detail, app::salesTemplateLines());
        QCOMPARE(w.sql_produk, app::productListTemplateLines());
        QCOMPARE(w.sql_masterproduk, app::masterTemplateLines());
    }

    // The text the server receives, byte for byte: the template with line 57's dates and the two filter
    // lines in place; and the same text on the clipboard, the marker file being there.
    void previewSendsTheQuery_data() {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("invoice");
        QTest::addColumn<QString>("salesman");
        QTest::addColumn<QString>("line57");
        QTest::addColumn<QString>("line62");
        QTest::addColumn<QString>("line63");
        const QDate jan31(2017, 1, 31);
        const QString both31 = kLine57.arg("2017-01-31", "2017-01-31");
        QTest::newRow("no filters") << jan31 << jan31 << "" << "" << both31 << kSalesmanComment << kInvoiceComment;
        QTest::newRow("invoice 123") << jan31 << jan31 << "123" << "" << both31 << kSalesmanComment
                                     << "AND h.invh_invoice_no LIKE '%123'";
        QTest::newRow("invoice with a quote") << jan31 << jan31 << "O'Brien" << "" << both31 << kSalesmanComment
                                              << "AND h.invh_invoice_no LIKE '%O''Brien'";
        QTest::newRow("salesman S01") << jan31 << jan31 << "" << "S01" << both31 << "AND h.invh_spgm_id='S01'"
                                      << kInvoiceComment;
        QTest::newRow("quotes can't end the literals")
            << jan31 << jan31 << "x' OR 1=1 --" << "S'; DROP TABLE t; --" << both31
            << "AND h.invh_spgm_id='S''; DROP TABLE t; --'" << "AND h.invh_invoice_no LIKE '%x'' OR 1=1 --'";
        QTest::newRow("wildcards and blanks as typed") << jan31 << jan31 << "1_%" << " " << both31
                                                       << "AND h.invh_spgm_id=' '"
                                                       << "AND h.invh_invoice_no LIKE '%1_%'";
        QTest::newRow("start date is the end date's placeholder")
            << jan31 << QDate(2017, 2, 28) << "" << "" << kLine57.arg("2017-01-31", "2017-02-28")
            << kSalesmanComment << kInvoiceComment;
        QTest::newRow("other dates") << QDate(2009, 12, 1) << QDate(2010, 3, 9) << "" << "" << kLine57.arg("2009-12-01", "2010-03-09")
                                     << kSalesmanComment << kInvoiceComment;
        QTest::newRow("filter typed as the other filter's placeholder")
            << jan31 << jan31 << kSalesmanComment << "S01" << both31 << "AND h.invh_spgm_id='S01'"
            << "AND h.invh_invoice_no LIKE '%-- AND h.invh_spgm_id=SLSXXX'";
    }

    void previewSendsTheQuery() {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QString, invoice);
        QFETCH(QString, salesman);
        QFETCH(QString, line57);
        QFETCH(QString, line62);
        QFETCH(QString, line63);

        MessageRecorder boxes;
        auto w = connectedWindow();
        QVERIFY(w);
        w->lbltgl1->setDate(start);
        w->lbltgl2->setDate(end);
        w->lblnoinv->setText(invoice);
        w->lblsls->setText(salesman);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        const qsizetype before = salesQueries().size();
        QTest::mouseClick(w->btnPreview, Qt::LeftButton);
        QVERIFY2(boxes.messages().empty(), qPrintable(boxes.messages().empty() ? "" : boxes.last().text));

        QStringList lines = app::salesTemplateLines();
        lines[56] = line57;
        lines[61] = line62;
        lines[62] = line63;
        const QString expected = lines.join(QStringLiteral("\r\n"));
        const QStringList sent = salesQueries();
        QCOMPARE(sent.size(), before + 1);
        QCOMPARE(sent.last().toUtf8(), expected.toUtf8());
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);

        QVERIFY(w->tblexport->active());
        QCOMPARE(w->tblexport->recordCount(), qint64(2));
        QCOMPARE(buttons(*w), QString("-DPE"));
        QVERIFY(m_notices.isEmpty());
    }

    // The grid shows the open query: titles, record numbers, values, alignment; nothing editable.
    void gridShowsTheRows() {
        MessageRecorder boxes;
        auto w = connectedWindow();
        QVERIFY(w);
        QTest::mouseClick(w->btnPreview, Qt::LeftButton);
        QVERIFY(boxes.messages().empty());

        const QAbstractItemModel* m = w->gridExport->model();
        QCOMPARE(m, static_cast<QAbstractItemModel*>(w->dsexport));
        QCOMPARE(m->columnCount(), 4);
        QCOMPARE(m->rowCount(), 2);
        QStringList titles;
        for (int c = 0; c < m->columnCount(); ++c)
            titles << m->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"DistID", "INVNumber", "Nomor", "Keterangan"}));
        QCOMPARE(m->headerData(0, Qt::Vertical).toString(), QString("1"));
        QCOMPARE(m->headerData(1, Qt::Vertical).toString(), QString("2"));
        QStringList row0, row1;
        for (int c = 0; c < m->columnCount(); ++c) {
            row0 << m->index(0, c).data().toString();
            row1 << m->index(1, c).data().toString();
        }
        QCOMPARE(row0, (QStringList{"D01", "INV-0001", "1", "Kirim pagi"}));
        QCOMPARE(row1, (QStringList{"D01", "INV-0002", "2", ""}));
        QVERIFY(m->index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
        QVERIFY(m->index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeft);
        QVERIFY(!(m->flags(m->index(0, 0)) & Qt::ItemIsEditable));
        QCOMPARE(w->gridExport->editTriggers(), QAbstractItemView::NoEditTriggers);

        // Reading for the screen leaves the query's cursor where a writer walking it put it.
        w->tblexport->first();
        w->tblexport->next();
        QCOMPARE(m->index(0, 1).data().toString(), QString("INV-0001"));
        QCOMPARE(w->tblexport->currentRow(), qint64(1));
        w->tblexport->next();
        QVERIFY(w->tblexport->eof());
        QCOMPARE(m->index(1, 1).data().toString(), QString("INV-0002"));
        QVERIFY(w->tblexport->eof());

        // Disconnecting closes the query: the grid is empty again.
        QTest::mouseClick(w->btnDisconnect, Qt::LeftButton);
        QCOMPARE(m->rowCount(), 0);
        QCOMPARE(m->columnCount(), 0);
    }

    void emptyResultShowsTheNoticeAndKeepsExport() {
        MessageRecorder boxes;
        auto w = connectedWindow();
        QVERIFY(w);
        w->lblnoinv->setText(QStringLiteral("EMPTY"));
        QTest::mouseClick(w->btnPreview, Qt::LeftButton);

        QCOMPARE(m_notices, QStringList{"Tidak ada data"});
        QVERIFY(boxes.messages().empty());
        QVERIFY(w->tblexport->active());
        QCOMPARE(w->tblexport->recordCount(), qint64(0));
        QCOMPARE(buttons(*w), QString("-DPE"));
        QCOMPARE(w->dsexport->rowCount(), 0);
        QCOMPARE(w->dsexport->columnCount(), 2);  // the titles stay
    }

    void serverErrorClosesTheQueryAndEmptiesTheGrid() {
        MessageRecorder boxes;
        auto w = connectedWindow();
        QVERIFY(w);
        QTest::mouseClick(w->btnPreview, Qt::LeftButton);
        QCOMPARE(w->dsexport->rowCount(), 2);

        w->lblnoinv->setText(QStringLiteral("BAD"));
        QTest::mouseClick(w->btnPreview, Qt::LeftButton);
        QCOMPARE(boxes.messages().size(), size_t(1));
        QCOMPARE(boxes.last().kind, MessageKind::Error);  // the default error display
        QCOMPARE(boxes.last().caption, QString("Plova Exporter - BRAXOLD To PLOVA"));
        QCOMPARE(boxes.last().text, QString("[FreeTDS][SQL Server]Invalid column name 'invd_gone'."));
        QVERIFY(!w->tblexport->active());
        QCOMPARE(w->dsexport->rowCount(), 0);
        QCOMPARE(w->dsexport->columnCount(), 0);
        QCOMPARE(buttons(*w), QString("-DP-"));
        QVERIFY(m_notices.isEmpty());

        // The connection stays usable: the next Preview shows rows again.
        w->lblnoinv->clear();
        QTest::mouseClick(w->btnPreview, Qt::LeftButton);
        QCOMPARE(w->dsexport->rowCount(), 2);
        QCOMPARE(boxes.messages().size(), size_t(1));
    }

    // Without a stock type nothing is sent and the open query, with the grid showing it, stays.
    void clearedStockTypeFailsBeforeTheQuery() {
        MessageRecorder boxes;
        auto w = connectedWindow(/*shown=*/true);
        QVERIFY(w);
        QTest::mouseClick(w->btnPreview, Qt::LeftButton);
        QCOMPARE(w->dsexport->rowCount(), 2);
        const qsizetype before = m_server->sqlTexts().size();

        w->lblstok->setItemIndex(-1);
        w->lblnoinv->setText(QStringLiteral("EMPTY"));
        w->btnPreview->setFocus();
        QTest::mouseClick(w->btnPreview, Qt::LeftButton);
        QCOMPARE(boxes.messages().size(), size_t(1));
        QCOMPARE(boxes.last().kind, MessageKind::Error);
        QCOMPARE(boxes.last().text, QString("Pilih tipe stoknya."));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->lblstok->button(0)));
        QCOMPARE(m_server->sqlTexts().size(), before);
        QVERIFY(w->tblexport->active());
        QCOMPARE(w->dsexport->rowCount(), 2);
        QCOMPARE(buttons(*w), QString("-DPE"));
        QVERIFY(m_notices.isEmpty());
    }

    // Placeholders are found whatever their letter case.
    void placeholdersIgnoreLetterCase_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("filters") << "a\r\n-- and H.INVH_SPGM_ID=slsxxx\r\n-- AND h.invh_invoice_no like invxxx"
                                 << "a\r\nAND h.invh_spgm_id='S1'\r\nAND h.invh_invoice_no LIKE '%9'";
        QTest::newRow("every occurrence") << "'2017-01-01' '2017-01-31' '2017-01-01'"
                                          << "'2020-05-06' '2020-07-08' '2020-05-06'";
    }

    void placeholdersIgnoreLetterCase() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const app::SalesSelection selection{QStringLiteral("2020-05-06"), QStringLiteral("2020-07-08"),
                                            QStringLiteral("9"), QStringLiteral("S1")};
        QCOMPARE(app::applySalesSelection(text, selection), expected);
    }
};

QTEST_MAIN(TestPreview)
#include "test_preview.moc"
