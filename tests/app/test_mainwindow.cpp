// The main window: its controls, the default error display, the settings file beside the executable,
// the two dataset events and the update timer.

#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QHeaderView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include "app/AppErrors.h"
#include "app/MainWindow.h"
#include "app/MessageBoxes.h"
#include "app/RadioGroup.h"
#include "notices/Notices.h"
#include "platform/DataProtection.h"
#include "runtime/Color.h"
#include "runtime/FormatSettings.h"

Q_DECLARE_METATYPE(std::function<void()>)

using namespace plova;
using app::MessageKind;
using app::MessageRecorder;
using app::TfrmExport_BRAXOLD_PLOVA;
using app::TRadioGroup;

namespace {

const QString kExe = QStringLiteral("Plova_Export_BRAXOLD_PLOVA.exe");
const QString kIni = QStringLiteral("Plova_Export_BRAXOLD_PLOVA.ini");

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// One readable line per control: what it shows and which item is selected.
QString describe(const QWidget* w) {
    if (auto* g = qobject_cast<const TRadioGroup*>(w))
        return g->title() + " [" + g->items().join(", ") + "] #" + QString::number(g->itemIndex());
    if (auto* c = qobject_cast<const QComboBox*>(w)) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        return "[" + items.join(", ") + "] #" + QString::number(c->currentIndex());
    }
    if (auto* c = qobject_cast<const QCheckBox*>(w))
        return c->text() + (c->isChecked() ? " [x]" : " [ ]");
    if (auto* b = qobject_cast<const QPushButton*>(w))
        return b->text();
    if (auto* d = qobject_cast<const QDateEdit*>(w))
        return d->displayFormat() + " " + (d->date() == QDate::currentDate() ? "today" : d->date().toString());
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* t = qobject_cast<const QPlainTextEdit*>(w))
        return t->toPlainText();
    if (auto* p = qobject_cast<const QProgressBar*>(w))
        return QString::number(p->value());
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    return {};
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_exeDir;

    QString exePath(const QString& name = kExe) const { return m_exeDir->filePath(name); }
    QString iniPath(const QString& name = kIni) const { return m_exeDir->filePath(name); }

    // A window whose executable lies in this test's own folder, shown (FormShow runs).
    std::unique_ptr<TfrmExport_BRAXOLD_PLOVA> shownWindow(const QString& exe = kExe) {
        auto w = std::make_unique<TfrmExport_BRAXOLD_PLOVA>();
        w->setExecutablePath(exePath(exe));
        w->show();
        return w;
    }

    template <class W>
    static W* child(QWidget& w, const char* name) {
        return w.findChild<W*>(QString::fromLatin1(name));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        // Nothing of the tests may reach the real user's folders.
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toLocal8Bit());
        platform::setKeyDirectory(m_home.filePath("keys").toStdString());
    }

    void init() {
        m_exeDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_exeDir->isValid());
        platform::setKeyDirectory(m_home.filePath("keys").toStdString());
    }

    void windowFrame() {
        TfrmExport_BRAXOLD_PLOVA w;
        QCOMPARE(w.objectName(), QString("frmExport_BRAXOLD_PLOVA"));
        QCOMPARE(w.windowTitle(), QString("Export BRAXOLD PLOVA - RELEASE 21.04.2017"));
        QCOMPARE(w.size(), QSize(928, 596));
        QCOMPARE(w.font().family(), QString("MS Sans Serif"));
        QCOMPARE(w.font().pointSize(), 8);
        QCOMPARE(w.Panel1->height(), 41);
        QCOMPARE(w.PageControl1->count(), 1);
        QCOMPARE(w.PageControl1->tabText(0), QString("Export"));
        QCOMPARE(w.PageControl1->widget(0), w.TabSheet1);

        MessageRecorder boxes;
        w.setExecutablePath(exePath());
        w.show();
        QCOMPARE(w.frameGeometry().size(), QSize(928, 596));
        const QRect screen = w.screen()->geometry();
        QCOMPARE(w.frameGeometry().topLeft() - screen.topLeft(),
                 QPoint((screen.width() - 928) / 2, (screen.height() - 596) / 2));
    }

    void startState_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("geometry");  // an empty size: only the place is fixed
        QTest::addColumn<QString>("shows");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("hidden");

        const auto row = [](const char* name, const char* kind, QRect geometry, const QString& shows,
                            bool enabled = true, bool hidden = false) {
            QTest::newRow(name) << QString(name) << QString(kind) << geometry << shows << enabled << hidden;
        };
        const QString today = "dd/MM/yyyy today";
        row("Label14", "QLabel", {19, 12, 0, 0}, "BRAXOLD menggunakan database MSSQL");
        row("btnCekRelease", "QPushButton", {736, 9, 92, 25}, "Cek Release");
        row("btnConnect", "QPushButton", {36, 10, 75, 25}, "Connect");
        row("btnDisconnect", "QPushButton", {121, 10, 75, 25}, "Disconnect");
        row("lbldirect", "QCheckBox", {256, 13, 97, 17}, "Direct Native [x]", false);
        row("lblauth", "plova::app::TRadioGroup", {353, 18, 287, 49},
            "Tipe Koneksi  SQL Server [Windows Authenticate, User Password login] #1");
        row("lblprovider", "QComboBox", {652, 33, 145, 21}, "[prAuto, prSQL, prNativeClient, prCompact, prDirect] #4");
        row("lblserver", "QLineEdit", {101, 49, 223, 21}, "localhost");
        row("lbluser", "QLineEdit", {101, 78, 121, 21}, "sa");
        row("lblport", "QLineEdit", {312, 78, 121, 21}, "1433");
        row("lbldll", "QLineEdit", {498, 80, 304, 21}, "", false);
        row("lblpassw", "QLineEdit", {100, 106, 121, 21}, "");
        row("lbldb", "QLineEdit", {313, 106, 122, 21}, "dbBRAXOLD");
        row("lblseparate", "QLineEdit", {499, 107, 121, 21}, "|");
        row("lbltgl1", "QDateEdit", {103, 147, 120, 21}, today);
        row("lbltgl2", "QDateEdit", {246, 147, 120, 21}, today);
        row("lblmasterbarang", "QCheckBox", {393, 149, 210, 17}, "Master Barang yang transaksi saja [x]");
        row("lblnoinv", "QLineEdit", {102, 177, 121, 21}, "");
        row("lblsls", "QLineEdit", {341, 177, 121, 21}, "");
        row("lbldirektori", "QLineEdit", {342, 211, 295, 21}, "C:\\PLOVA\\ORDER");
        row("lblstok", "plova::app::TRadioGroup", {679, 136, 195, 99},
            " Master Plova Distribution Sistem  [Pakai Stok, Tanpa Stok / Jasa] #1");
        row("btnPreview", "QPushButton", {4, 243, 107, 34}, "Preview", false);
        row("btnExport", "QPushButton", {115, 243, 107, 34}, "Export to .csv", false);
        row("lblprogress", "QProgressBar", {242, 253, 542, 17}, "0");
        row("lbloutput", "QPlainTextEdit", {711, 15, 185, 71}, "lbloutput", true, true);
        row("Label7", "QLabel", {228, 149, 0, 0}, "to");
    }
    void startState() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QRect, geometry);
        QFETCH(QString, shows);
        QFETCH(bool, enabled);
        QFETCH(bool, hidden);

        TfrmExport_BRAXOLD_PLOVA w;
        auto* c = w.findChild<QWidget*>(name);
        QVERIFY(c);
        QCOMPARE(QString(c->metaObject()->className()), kind);
        if (geometry.size().isEmpty())
            QCOMPARE(c->pos(), geometry.topLeft());
        else
            QCOMPARE(c->geometry(), geometry);
        QCOMPARE(describe(c), shows);
        QCOMPARE(c->isEnabled(), enabled);
        QCOMPARE(c->isHidden(), hidden);
    }

    void labelsSitAgainstTheirBoxes_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<QString>("box");
        const auto row = [](const char* label, const char* text, QPoint place, const char* box) {
            QTest::newRow(label) << QString(label) << QString(text) << place << QString(box);
        };
        row("Label5", "Server", {67, 52}, "lblserver");
        row("Label2", "User", {74, 81}, "lbluser");
        row("Label4", "Port", {289, 81}, "lblport");
        row("Label6", ".DLL", {471, 83}, "lbldll");
        row("Label3", "Password", {50, 110}, "lblpassw");
        row("Label1", "Database / Alias", {230, 109}, "lbldb");
        row("Label12", "Separate", {450, 109}, "lblseparate");
        row("Label8", "Tanggal", {58, 151}, "lbltgl1");
        row("Label9", "Nomor Faktur/ret %", {6, 180}, "lblnoinv");
        row("Label11", "Kode Salesman", {263, 180}, "lblsls");
        row("Label13", "Direktori", {298, 214}, "lbldirektori");
    }
    void labelsSitAgainstTheirBoxes() {
        QFETCH(QString, label);
        QFETCH(QString, text);
        QFETCH(QPoint, place);
        QFETCH(QString, box);
        TfrmExport_BRAXOLD_PLOVA w;
        auto* l = w.findChild<QLabel*>(label);
        auto* b = w.findChild<QWidget*>(box);
        QVERIFY(l && b);
        QCOMPARE(l->text(), text);
        QCOMPARE(l->parentWidget(), w.Panel3);
        QVERIFY(l->alignment() & Qt::AlignRight);
        QCOMPARE(l->y(), place.y());
        // It starts where the layout puts it, or further left when the font needs more room; it ends just
        // before its box and never covers it.
        QVERIFY(l->x() <= place.x());
        QVERIFY(l->x() + l->width() < b->x());
        QVERIFY(l->x() + l->width() >= b->x() - 5);
        QVERIFY(l->width() >= l->sizeHint().width() || l->x() == 0);
    }

    void controlDetails() {
        TfrmExport_BRAXOLD_PLOVA w;
        QVERIFY(w.Panel3->isAncestorOf(w.btnConnect));
        QVERIFY(w.Panel1->isAncestorOf(w.btnCekRelease));
        QCOMPARE(w.Panel3->height(), 284);
        QVERIFY(!w.lblprovider->isEditable());
        QCOMPARE(w.lblauth->columns(), 2);
        QCOMPARE(w.lblstok->columns(), 1);
        QCOMPARE(w.lblpassw->echoMode(), QLineEdit::Password);
        QCOMPARE(w.lblpassw->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, w.lblpassw),
                 int('*'));
        const rt::TColor inactive = rt::ColorToRGB(rt::clInactiveCaption);
        QCOMPARE(w.lbldll->palette().color(QPalette::Disabled, QPalette::Base),
                 QColor(rt::GetRValue(inactive), rt::GetGValue(inactive), rt::GetBValue(inactive)));
        QCOMPARE(w.lbloutput->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(w.gridExport->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(w.gridExport->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(w.gridExport->verticalHeader()->isVisibleTo(w.gridExport));
        QCOMPARE(w.gridExport->verticalHeader()->defaultSectionSize(), 24);
        QCOMPARE(w.gridExport->horizontalHeader()->height(), 24);
        QCOMPARE(w.timerCekRelease->interval(), 500);
        QVERIFY(!w.timerCekRelease->isActive());
    }

    void radioGroupClampsItsIndex_data() {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("expected");
        QTest::newRow("first") << 0 << 0;
        QTest::newRow("none") << -1 << -1;
        QTest::newRow("below none") << -9 << -1;
        QTest::newRow("past the last") << 7 << 1;
    }
    void radioGroupClampsItsIndex() {
        QFETCH(int, set);
        QFETCH(int, expected);
        TRadioGroup g("g");
        g.setItems({"a", "b"});
        g.setItemIndex(1);
        g.setItemIndex(set);
        QCOMPARE(g.itemIndex(), expected);
        for (int i = 0; i < g.count(); ++i)
            QCOMPARE(g.button(i)->isChecked(), i == expected);
    }

    void defaultErrorDisplay_data() {
        QTest::addColumn<std::function<void()>>("body");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("text");
        const auto thrower = [](auto e) { return std::function<void()>([e] { throw e; }); };
        QTest::newRow("letter") << thrower(rt::Exception("Tidak ada data")) << true << "Tidak ada data.";
        QTest::newRow("digit") << thrower(rt::Exception("code 42")) << true << "code 42.";
        QTest::newRow("slash sorts after .") << thrower(rt::Exception("C:/x/")) << true << "C:/x/.";
        QTest::newRow("full stop") << thrower(rt::Exception("Done.")) << true << "Done.";
        QTest::newRow("blank") << thrower(rt::Exception("gagal ")) << true << "gagal ";
        QTest::newRow("comma, minus, bracket")
            << thrower(rt::Exception("a,-)")) << true << "a,-)";
        QTest::newRow("exclamation") << thrower(rt::Exception("Awas!")) << true << "Awas!";
        QTest::newRow("non-ASCII letter") << thrower(rt::Exception("caf\xC3\xA9")) << true
                                          << QString::fromUtf8("caf\xC3\xA9.");
        QTest::newRow("empty") << thrower(rt::Exception("")) << true << "";
        QTest::newRow("standard exception") << thrower(std::runtime_error("disk full")) << true << "disk full.";
        QTest::newRow("silent cancellation") << thrower(rt::EAbort()) << false << "";
        QTest::newRow("nothing raised") << std::function<void()>([] {}) << false << "";
    }
    void defaultErrorDisplay() {
        QFETCH(std::function<void()>, body);
        QFETCH(bool, shown);
        QFETCH(QString, text);
        MessageRecorder boxes;
        app::runHandler(nullptr, body);
        QCOMPARE(boxes.messages().size(), shown ? size_t(1) : size_t(0));
        if (shown) {
            QCOMPARE(boxes.last().kind, MessageKind::Error);
            QCOMPARE(boxes.last().caption, QString("Plova Exporter - BRAXOLD To PLOVA"));
            QCOMPARE(boxes.last().text, text);
        }
    }

    void showSetsProcessWideFormats() {
        rt::FormatSettings& f = rt::formatSettings();
        f.DateSeparator = u'.';
        f.DecimalSeparator = u',';
        f.ShortDateFormat = u"yyyy.MM.dd";
        f.LongTimeFormat = u"HH:mm:ss";
        f.TimeSeparator = u'-';
        MessageRecorder boxes;
        auto w = shownWindow();
        QCOMPARE(f.DateSeparator, u'/');
        QCOMPARE(f.DecimalSeparator, u'.');
        QVERIFY(f.ShortDateFormat == u"dd/mm/yyyy");
        QVERIFY(f.LongTimeFormat == u"HH:mm:ss");
        QCOMPARE(f.TimeSeparator, u'-');
        QCOMPARE(w->PageControl1->currentIndex(), 0);
        QVERIFY(!w->isClosing());
        QVERIFY(boxes.messages().empty());
    }

    void firstStartAndFreshFile() {
        MessageRecorder boxes;
        auto w = shownWindow();
        QVERIFY(!QFile::exists(iniPath()));
        const QString host = notices::GetLocalHostName();
        QVERIFY(!host.isEmpty());
        QCOMPARE(w->lblserver->text(), host);
        QCOMPARE(w->lbluser->text(), QString("sa"));
        QCOMPARE(w->lblpassw->text(), QString());
        QCOMPARE(w->lblauth->itemIndex(), 1);
        QVERIFY(w->timerCekRelease->isActive());
        QVERIFY(boxes.messages().empty());

        QVERIFY(w->close());
        QVERIFY(w->isClosing());
        QCOMPARE(readAll(iniPath()),
                 ("[general]\r\nlblserver=" + host.toUtf8() +
                  "\r\nlbluser=sa\r\nlblpassw=\r\nlbldirektori=C:\\PLOVA\\ORDER\r\nlblseparate=|\r\n"
                  "lblport=1433\r\nlbldb=dbBRAXOLD\r\nlbldll=\r\nlblstok=1\r\nlblauth=1\r\nlblprovider=4\r\n"));
    }

    void loadSettings_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("shows");

        const QByteArray full =
            "[general]\r\nlblserver=db01\r\nlbluser=ops\r\nlblpassw=plainOld\r\nlbldirektori=/srv/out\r\n"
            "lblseparate=;\r\nlblport=14330\r\nlbldb=SALES\r\nlbldll=x.dll\r\nlblstok=0\r\nlblauth=0\r\n"
            "lblprovider=2\r\n";
        const QString auth = "Tipe Koneksi  SQL Server [Windows Authenticate, User Password login] #";
        const QString providers = "[prAuto, prSQL, prNativeClient, prCompact, prDirect] #";
        const QString stok = " Master Plova Distribution Sistem  [Pakai Stok, Tanpa Stok / Jasa] #";
        QTest::newRow("server") << full << "lblserver" << "db01";
        QTest::newRow("user") << full << "lbluser" << "ops";
        QTest::newRow("plain password of older files") << full << "lblpassw" << "plainOld";
        QTest::newRow("folder") << full << "lbldirektori" << "/srv/out";
        QTest::newRow("separator") << full << "lblseparate" << ";";
        QTest::newRow("port") << full << "lblport" << "14330";
        QTest::newRow("database") << full << "lbldb" << "SALES";
        QTest::newRow("dll") << full << "lbldll" << "x.dll";
        QTest::newRow("stock type") << full << "lblstok" << stok + "0";
        QTest::newRow("connection type") << full << "lblauth" << auth + "0";
        QTest::newRow("provider") << full << "lblprovider" << providers + "2";
        QTest::newRow("names in other case")
            << QByteArray("[GENERAL]\r\nLBLDB=Upper\r\n") << "lbldb" << "Upper";
        QTest::newRow("empty user keeps start value") << QByteArray("[general]\nlbluser=\n") << "lbluser" << "sa";
        QTest::newRow("empty port keeps start value") << QByteArray("[general]\nlblport=\n") << "lblport" << "1433";
        QTest::newRow("auth -1 selects none") << QByteArray("[general]\nlblauth=-1\n") << "lblauth" << auth + "-1";
        QTest::newRow("auth 7 selects the last") << QByteArray("[general]\nlblauth=7\n") << "lblauth" << auth + "1";
        QTest::newRow("stock -5 selects none") << QByteArray("[general]\nlblstok=-5\n") << "lblstok" << stok + "-1";
        QTest::newRow("provider outside the items") << QByteArray("[general]\nlblprovider=7\n") << "lblprovider"
                                                    << providers + "-1";
        QTest::newRow("hexadecimal index") << QByteArray("[general]\nlblprovider=$3\n") << "lblprovider"
                                           << providers + "3";
        QTest::newRow("password that can't be read back")
            << QByteArray("[general]\nlblpassw=enc1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n")
            << "lblpassw" << "";
    }
    void loadSettings() {
        QFETCH(QByteArray, file);
        QFETCH(QString, control);
        QFETCH(QString, shows);
        writeAll(iniPath(), file);
        MessageRecorder boxes;
        auto w = shownWindow();
        QCOMPARE(describe(w->findChild<QWidget*>(control)), shows);
        QVERIFY(boxes.messages().empty());
        QVERIFY(w->timerCekRelease->isActive());
    }

    void emptyServerGetsTheHostName() {
        writeAll(iniPath(), "[general]\r\nlblserver=\r\nlbluser=ops\r\n");
        MessageRecorder boxes;
        auto w = shownWindow();
        QCOMPARE(w->lblserver->text(), notices::GetLocalHostName());
        QCOMPARE(w->lbluser->text(), QString("ops"));
    }

    void nonIntegerIndexStopsLoading() {
        writeAll(iniPath(), "[general]\r\nlblauth=0\r\nlblprovider=abc\r\nlblserver=db01\r\nlbluser=ops\r\n"
                            "lblstok=0\r\n");
        MessageRecorder boxes;
        auto w = shownWindow();
        QCOMPARE(boxes.messages().size(), size_t(1));
        QCOMPARE(boxes.last().kind, MessageKind::Error);
        QCOMPARE(boxes.last().text, QString("'abc' is not a valid integer value."));
        QCOMPARE(w->lblauth->itemIndex(), 0);          // read before the bad key
        QCOMPARE(w->lblprovider->currentIndex(), 4);   // the bad key itself
        QCOMPARE(w->lblserver->text(), QString("localhost"));  // after it: start values, no host name
        QCOMPARE(w->lbluser->text(), QString("sa"));
        QCOMPARE(w->lblstok->itemIndex(), 1);
        QVERIFY(!w->timerCekRelease->isActive());
        QVERIFY(w->isVisible());
    }

    void otherSectionsAndLinesKept() {
        writeAll(iniPath(), "; written by hand\r\n[other]\r\nlblserver=elsewhere\r\n\r\n[General]\r\n"
                            "LblServer=db01\r\nextra=kept\r\n\r\n[tail]\r\nk=v\r\n");
        MessageRecorder boxes;
        auto w = shownWindow();
        QCOMPARE(w->lblserver->text(), QString("db01"));
        w->lblserver->setText("db02");
        QVERIFY(w->close());
        QCOMPARE(readAll(iniPath()),
                 QByteArray("; written by hand\r\n[other]\r\nlblserver=elsewhere\r\n\r\n[General]\r\n"
                            "LblServer=db02\r\nextra=kept\r\nlbluser=sa\r\nlblpassw=\r\n"
                            "lbldirektori=C:\\PLOVA\\ORDER\r\nlblseparate=|\r\nlblport=1433\r\nlbldb=dbBRAXOLD\r\n"
                            "lbldll=\r\nlblstok=1\r\nlblauth=1\r\nlblprovider=4\r\n\r\n[tail]\r\nk=v\r\n"));
    }

    void settingsFileBesideExecutable_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("ini");
        QTest::newRow("upper-case .EXE") << "PLOVA_EXPORT.EXE" << "PLOVA_EXPORT.ini";
        QTest::newRow("no .exe") << "Plova_Export_BRAXOLD_PLOVA" << "Plova_Export_BRAXOLD_PLOVA.ini";
    }
    void settingsFileBesideExecutable() {
        QFETCH(QString, executable);
        QFETCH(QString, ini);
        const QByteArray program = "\x7f" "ELF program bytes";
        writeAll(exePath(executable), program);
        writeAll(iniPath(ini), "[general]\r\nlbldb=FromFile\r\n");
        MessageRecorder boxes;
        auto w = shownWindow(executable);
        QCOMPARE(w->iniFileName(), ini);
        QCOMPARE(w->lbldb->text(), QString("FromFile"));
        w->lbldb->setText("Changed");
        QVERIFY(w->close());
        QVERIFY(readAll(iniPath(ini)).contains("lbldb=Changed\r\n"));
        QCOMPARE(readAll(exePath(executable)), program);
        QVERIFY(boxes.messages().empty());
    }

    void passwordStoredProtected() {
        const QString secret = "Rahasia-99!";
        {
            MessageRecorder boxes;
            auto w = shownWindow();
            w->lblpassw->setText(secret);
            QVERIFY(w->close());
        }
        const QByteArray file = readAll(iniPath());
        QVERIFY(!file.contains(secret.toUtf8()));
        QVERIFY(file.contains("lblpassw=enc1:"));
        {
            MessageRecorder boxes;
            auto w = shownWindow();
            QCOMPARE(w->lblpassw->text(), secret);
        }
        // Another user's key can't read it: the box stays empty.
        platform::setKeyDirectory(m_home.filePath("other-user").toStdString());
        MessageRecorder boxes;
        auto w = shownWindow();
        QCOMPARE(w->lblpassw->text(), QString());
        QVERIFY(boxes.messages().empty());
    }

    void unwritableFileOnExit() {
        QVERIFY(QDir().mkpath(iniPath()));  // a folder where the file should be
        MessageRecorder boxes;
        auto w = shownWindow();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->lblserver->setFocus();
        QTRY_VERIFY(w->lblserver->hasFocus());
        QVERIFY(boxes.messages().empty());
        w->lblnoinv->setFocus();  // leaving a saved box saves
        QCOMPARE(boxes.messages().size(), size_t(1));
        QCOMPARE(boxes.last().kind, MessageKind::Error);
        QCOMPARE(boxes.last().text, "Unable to write to " + QDir::toNativeSeparators(iniPath()) + ".");
        w->lbltgl1->setFocus();  // leaving a box that isn't saved doesn't
        QCOMPARE(boxes.messages().size(), size_t(1));

        // Another window taking over is no exit: a failing save must not repeat itself each time its own
        // message box comes up.
        w->lbluser->setFocus();
        QTRY_VERIFY(w->lbluser->hasFocus());
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!w->lbluser->hasFocus());
        QCOMPARE(boxes.messages().size(), size_t(1));
    }

    void exitSavesTheBox_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QByteArray>("stored");
        for (const char* name :
             {"lbldb", "lbluser", "lblport", "lblserver", "lbldll", "lblseparate", "lbldirektori"})
            QTest::newRow(name) << QString(name) << QByteArray(name) + "=typed\r\n";
        QTest::newRow("lblpassw") << "lblpassw" << QByteArray("lblpassw=enc1:");
    }
    void exitSavesTheBox() {
        QFETCH(QString, box);
        QFETCH(QByteArray, stored);
        MessageRecorder boxes;
        auto w = shownWindow();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        auto* edit = w->findChild<QLineEdit*>(box);
        edit->setEnabled(true);  // the .DLL box is disabled at start; its exit handler is still bound
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        edit->setText("typed");
        w->lblnoinv->setFocus();
        QVERIFY(readAll(iniPath()).contains(stored));
        QVERIFY(boxes.messages().empty());
    }

    void passwordThatCannotBeProtected() {
        // The key folder can't be made (a file stands in its path): the message shows and the settings
        // file is not written with the password in clear.
        writeAll(m_home.filePath("blocker"), "x");
        platform::setKeyDirectory(m_home.filePath("blocker/keys").toStdString());
        MessageRecorder boxes;
        auto w = shownWindow();
        w->lblpassw->setText("Rahasia");
        QVERIFY(!w->close());
        QCOMPARE(boxes.messages().size(), size_t(1));
        QCOMPARE(boxes.last().kind, MessageKind::Error);
        QVERIFY(boxes.last().text.contains("key"));  // the data protection layer says what failed
        QVERIFY(!QFile::exists(iniPath()));
        w->lblpassw->clear();  // without a password there is nothing to protect
        QVERIFY(w->close());
        QVERIFY(readAll(iniPath()).contains("lblpassw=\r\n"));
    }

    void unwritableFileOnClose() {
        QVERIFY(QDir().mkpath(iniPath()));
        MessageRecorder boxes;
        auto w = shownWindow();
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        QVERIFY(!w->isClosing());
        QCOMPARE(boxes.messages().size(), size_t(1));
        QCOMPARE(boxes.last().text, "Unable to write to " + QDir::toNativeSeparators(iniPath()) + ".");

        QVERIFY(QDir(iniPath()).removeRecursively());  // the operator frees the name and tries again
        QVERIFY(w->close());
        QVERIFY(w->isClosing());
        QVERIFY(QFileInfo(iniPath()).isFile());
    }

    void exportButtonFollowsTheQueries() {
        TfrmExport_BRAXOLD_PLOVA w;
        QVERIFY(!w.btnExport->isEnabled());
        w.tblexportAfterOpen();
        QVERIFY(w.btnExport->isEnabled());
        w.tblexportAfterOpen();
        QVERIFY(w.btnExport->isEnabled());
        w.tblexportAfterClose();
        QVERIFY(!w.btnExport->isEnabled());
    }

    void cekReleaseTimerFiresOnce() {
        MessageRecorder boxes;
        auto w = shownWindow();
        QSignalSpy fired(w->timerCekRelease, &QTimer::timeout);
        QVERIFY(w->timerCekRelease->isActive());
        QTest::mouseClick(w->btnCekRelease, Qt::LeftButton);  // already scheduled: still one firing
        QTest::mouseClick(w->btnCekRelease, Qt::LeftButton);
        QTRY_COMPARE(fired.count(), 1);
        QVERIFY(!w->timerCekRelease->isActive());  // the handler disabled it: it can't fire again

        QTest::mouseClick(w->btnCekRelease, Qt::LeftButton);
        QVERIFY(w->timerCekRelease->isActive());
        QTRY_COMPARE(fired.count(), 2);
        QVERIFY(!w->timerCekRelease->isActive());
        QVERIFY(boxes.messages().empty());
    }
};


QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
