#include "app/MainWindow.h"

#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "app/AppErrors.h"
#include "app/DatasetTableModel.h"
#include "app/ProfileFile.h"
#include "app/RadioGroup.h"
#include "app/SettingsPath.h"
#include "app/db/SqlConnection.h"
#include "app/db/SqlQuery.h"
#include "notices/Notices.h"
#include "platform/DataProtection.h"
#include "platform/ExecutablePath.h"
#include "runtime/Color.h"
#include "runtime/FormatSettings.h"
#include "runtime/Numbers.h"

namespace plova::app {

namespace {

constexpr int kWidth = 928;
constexpr int kHeight = 596;
constexpr int kTopStripHeight = 41;
constexpr int kInputPanelHeight = 284;
constexpr int kGridRowHeight = 24;
constexpr int kTimerIntervalMs = 500;

QColor toQColor(rt::TColor color) {
    const rt::TColor rgb = rt::ColorToRGB(color);
    return QColor(rt::GetRValue(rgb), rt::GetGValue(rgb), rt::GetBValue(rgb));
}

QFrame* makePanel(const char* name, QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    return panel;
}

template <class W>
W* place(W* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->adjustSize();
    label->move(left, top);
    return label;
}

// A label right-aligned against the box it names: it starts at @p left and ends just before the box; a
// font wider than the one the layout was made for makes it grow to the left, never over the box.
constexpr int kLabelGap = 3;
QLabel* makeBoxLabel(QWidget* parent, const char* name, const QString& text, int left, int top,
                     const QWidget* box) {
    auto* label = makeLabel(parent, name, text, left, top);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    const int right = box->x() - kLabelGap;
    const int x = std::max(0, std::min(left, right - label->width()));
    label->setGeometry(x, top, right - x, label->height());
    return label;
}

QLineEdit* makeEdit(QWidget* parent, const char* name, const QString& text, int left, int top, int width) {
    auto* edit = place(new QLineEdit(text, parent), name, left, top, width, 21);
    return edit;
}

QDateEdit* makeDateBox(QWidget* parent, const char* name, int left, int top) {
    auto* box = place(new QDateEdit(QDate::currentDate(), parent), name, left, top, 120, 21);
    box->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    box->setCalendarPopup(true);
    return box;
}

}  // namespace

TfrmExport_BRAXOLD_PLOVA::TfrmExport_BRAXOLD_PLOVA(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmExport_BRAXOLD_PLOVA"));
    setWindowTitle(QString::fromUtf16(kCaption));
    // "MS Sans Serif" exists only on Windows; elsewhere the metric twin of Arial keeps the captions
    // inside the positions the window was laid out for (the wide default font would clip them).
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    resize(kWidth, kHeight);
    m_executablePath = QString::fromStdString(platform::executablePath().string());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Panel1 = makePanel("Panel1", this);
    Panel1->setFixedHeight(kTopStripHeight);
    buildTopStrip(Panel1);
    outer->addWidget(Panel1);

    Panel2 = makePanel("Panel2", this);
    outer->addWidget(Panel2, 1);
    auto* panel2Layout = new QVBoxLayout(Panel2);
    panel2Layout->setContentsMargins(0, 0, 0, 0);

    PageControl1 = new QTabWidget(Panel2);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    panel2Layout->addWidget(PageControl1);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Export"));
    auto* sheetLayout = new QVBoxLayout(TabSheet1);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    sheetLayout->setSpacing(0);

    Panel3 = makePanel("Panel3", TabSheet1);
    Panel3->setFixedHeight(kInputPanelHeight);
    buildInputPanel(Panel3);
    sheetLayout->addWidget(Panel3);

    gridExport = new QTableView(TabSheet1);
    gridExport->setObjectName(QStringLiteral("gridExport"));
    gridExport->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridExport->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridExport->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    gridExport->setShowGrid(true);
    gridExport->verticalHeader()->setVisible(true);  // the indicator column with the record numbers
    gridExport->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    gridExport->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    gridExport->horizontalHeader()->setFixedHeight(kGridRowHeight);
    gridExport->horizontalHeader()->setDefaultAlignment(Qt::Alignment::fromInt(int(Qt::AlignCenter) | int(Qt::TextWordWrap)));  // long titles wrap
    sheetLayout->addWidget(gridExport, 1);

    timerCekRelease = new QTimer(this);
    timerCekRelease->setObjectName(QStringLiteral("timerCekRelease"));
    timerCekRelease->setInterval(kTimerIntervalMs);

    FIniFileName = iniFileNameFor(QFileInfo(m_executablePath).fileName());
    createDataComponents();
    bindHandlers();
}

TfrmExport_BRAXOLD_PLOVA::~TfrmExport_BRAXOLD_PLOVA() {
    // The queries and the connection go while every control still exists: their closing events switch
    // buttons (unless FClosing says the window is on its way out) and empty the grid.
    dsexport->setDataset(nullptr);
    tblexport.reset();
    tblmaster.reset();
    FConnection.reset();
}

void TfrmExport_BRAXOLD_PLOVA::buildTopStrip(QWidget* parent) {
    Label14 = makeLabel(parent, "Label14", QStringLiteral("BRAXOLD menggunakan database MSSQL"), 19, 12);
    btnCekRelease = place(new QPushButton(QStringLiteral("Cek Release"), parent), "btnCekRelease", 736, 9, 92, 25);
}

void TfrmExport_BRAXOLD_PLOVA::buildInputPanel(QWidget* p) {
    btnConnect = place(new QPushButton(QStringLiteral("Connect"), p), "btnConnect", 36, 10, 75, 25);
    btnDisconnect = place(new QPushButton(QStringLiteral("Disconnect"), p), "btnDisconnect", 121, 10, 75, 25);

    lbldirect = place(new QCheckBox(QStringLiteral("Direct Native"), p), "lbldirect", 256, 13, 97, 17);
    lbldirect->setChecked(true);
    lbldirect->setEnabled(false);

    lblauth = place(new TRadioGroup(QStringLiteral("Tipe Koneksi  SQL Server"), p), "lblauth", 353, 18, 287, 49);
    lblauth->setColumns(2);
    lblauth->setItems({QStringLiteral("Windows Authenticate"), QStringLiteral("User Password login")});
    lblauth->setItemIndex(1);

    lblprovider = place(new QComboBox(p), "lblprovider", 652, 33, 145, 21);
    lblprovider->setEditable(false);
    lblprovider->addItems({QStringLiteral("prAuto"), QStringLiteral("prSQL"), QStringLiteral("prNativeClient"),
                           QStringLiteral("prCompact"), QStringLiteral("prDirect")});
    lblprovider->setCurrentIndex(4);

    lblserver = makeEdit(p, "lblserver", QStringLiteral("localhost"), 101, 49, 223);
    lbluser = makeEdit(p, "lbluser", QStringLiteral("sa"), 101, 78, 121);
    lblport = makeEdit(p, "lblport", QStringLiteral("1433"), 312, 78, 121);
    lbldll = makeEdit(p, "lbldll", QString(), 498, 80, 304);
    lbldll->setEnabled(false);
    QPalette dllPalette = lbldll->palette();
    dllPalette.setColor(QPalette::Base, toQColor(rt::clInactiveCaption));
    lbldll->setPalette(dllPalette);
    lblpassw = makeEdit(p, "lblpassw", QString(), 100, 106, 121);
    lblpassw->setEchoMode(QLineEdit::Password);
    lblpassw->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));  // "*"
    lbldb = place(new QLineEdit(QStringLiteral("dbBRAXOLD"), p), "lbldb", 313, 106, 122, 21);
    lblseparate = makeEdit(p, "lblseparate", QStringLiteral("|"), 499, 107, 121);

    lbltgl1 = makeDateBox(p, "lbltgl1", 103, 147);
    lbltgl2 = makeDateBox(p, "lbltgl2", 246, 147);
    lblmasterbarang = place(new QCheckBox(QStringLiteral("Master Barang yang transaksi saja"), p),
                            "lblmasterbarang", 393, 149, 210, 17);
    lblmasterbarang->setChecked(true);
    lblnoinv = makeEdit(p, "lblnoinv", QString(), 102, 177, 121);
    lblsls = makeEdit(p, "lblsls", QString(), 341, 177, 121);
    lbldirektori = makeEdit(p, "lbldirektori", QStringLiteral("C:\\PLOVA\\ORDER"), 342, 211, 295);

    lblstok = place(new TRadioGroup(QStringLiteral(" Master Plova Distribution Sistem "), p), "lblstok",
                    679, 136, 195, 99);
    lblstok->setColumns(1);
    lblstok->setItems({QStringLiteral("Pakai Stok"), QStringLiteral("Tanpa Stok / Jasa")});
    lblstok->setItemIndex(1);

    btnPreview = place(new QPushButton(QStringLiteral("Preview"), p), "btnPreview", 4, 243, 107, 34);
    btnPreview->setEnabled(false);
    btnExport = place(new QPushButton(QStringLiteral("Export to .csv"), p), "btnExport", 115, 243, 107, 34);
    btnExport->setEnabled(false);

    lblprogress = place(new QProgressBar(p), "lblprogress", 242, 253, 542, 17);
    lblprogress->setRange(0, 100);
    lblprogress->setValue(0);
    lblprogress->setTextVisible(false);

    lbloutput = place(new QPlainTextEdit(QStringLiteral("lbloutput"), p), "lbloutput", 711, 15, 185, 71);
    lbloutput->setLineWrapMode(QPlainTextEdit::NoWrap);
    lbloutput->setVisible(false);

    Label5 = makeBoxLabel(p, "Label5", QStringLiteral("Server"), 67, 52, lblserver);
    Label2 = makeBoxLabel(p, "Label2", QStringLiteral("User"), 74, 81, lbluser);
    Label4 = makeBoxLabel(p, "Label4", QStringLiteral("Port"), 289, 81, lblport);
    Label6 = makeBoxLabel(p, "Label6", QStringLiteral(".DLL"), 471, 83, lbldll);
    Label3 = makeBoxLabel(p, "Label3", QStringLiteral("Password"), 50, 110, lblpassw);
    Label1 = makeBoxLabel(p, "Label1", QStringLiteral("Database / Alias"), 230, 109, lbldb);
    Label12 = makeBoxLabel(p, "Label12", QStringLiteral("Separate"), 450, 109, lblseparate);
    Label8 = makeBoxLabel(p, "Label8", QStringLiteral("Tanggal"), 58, 151, lbltgl1);
    Label7 = makeLabel(p, "Label7", QStringLiteral("to"), 228, 149);
    Label9 = makeBoxLabel(p, "Label9", QStringLiteral("Nomor Faktur/ret %"), 6, 180, lblnoinv);
    Label11 = makeBoxLabel(p, "Label11", QStringLiteral("Kode Salesman"), 263, 180, lblsls);
    Label13 = makeBoxLabel(p, "Label13", QStringLiteral("Direktori"), 298, 214, lbldirektori);
}

void TfrmExport_BRAXOLD_PLOVA::bindHandlers() {
    const auto bindClick = [this](QPushButton* button, void (TfrmExport_BRAXOLD_PLOVA::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] { runHandler(this, [&] { (this->*handler)(); }); });
    };
    bindClick(btnConnect, &TfrmExport_BRAXOLD_PLOVA::btnConnectClick);
    bindClick(btnDisconnect, &TfrmExport_BRAXOLD_PLOVA::btnDisconnectClick);
    bindClick(btnPreview, &TfrmExport_BRAXOLD_PLOVA::btnPreviewClick);
    bindClick(btnExport, &TfrmExport_BRAXOLD_PLOVA::btnExportClick);
    bindClick(btnCekRelease, &TfrmExport_BRAXOLD_PLOVA::btnCekReleaseClick);
    // Only a click changes the box's state by hand; setting it from code runs no handler.
    connect(lbldirect, &QCheckBox::clicked, this, [this] { runHandler(this, [this] { lbldirectClick(); }); });
    connect(timerCekRelease, &QTimer::timeout, this, [this] { runHandler(this, [this] { timerCekReleaseTimer(); }); });

    // Leaving any of the saved boxes rewrites the settings file.
    for (QLineEdit* box : {lbldb, lbluser, lblpassw, lblport, lblserver, lbldll, lblseparate, lbldirektori})
        box->installEventFilter(this);
}

bool TfrmExport_BRAXOLD_PLOVA::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        // Focus moving to another control is an exit; the window losing activation (another window, or
        // the message box of a failed save coming up) is not, or a failing save would repeat forever.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            runHandler(this, [this] { SaveIt(); });
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmExport_BRAXOLD_PLOVA::setExecutablePath(const QString& path) {
    m_executablePath = path;
    FIniFileName = iniFileNameFor(QFileInfo(m_executablePath).fileName());
}

QString TfrmExport_BRAXOLD_PLOVA::settingsFilePath() const {
    return app::settingsFilePath(m_executablePath, FIniFileName);
}

void TfrmExport_BRAXOLD_PLOVA::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window coming back from being minimised is no new show.
    if (event->spontaneous())
        return;
    if (m_firstShow) {
        m_firstShow = false;
        // The size is that of the whole window, frame included, as far as the window system tells it.
        const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        resize(kWidth - frame.left() - frame.right(), kHeight - frame.top() - frame.bottom());
        if (const QScreen* s = screen())
            move(s->geometry().topLeft() +
                 QPoint((s->geometry().width() - kWidth) / 2, (s->geometry().height() - kHeight) / 2));
    }
    runHandler(this, [this] { FormShow(); });
}

void TfrmExport_BRAXOLD_PLOVA::FormShow() {
    FIniFileName = iniFileNameFor(QFileInfo(m_executablePath).fileName());
    PageControl1->setCurrentIndex(0);
    FClosing = false;
    rt::FormatSettings& formats = rt::formatSettings();
    formats.DateSeparator = u'/';
    formats.DecimalSeparator = u'.';
    formats.ShortDateFormat = u"dd/mm/yyyy";
    LoadIt();
    timerCekRelease->start();
}

void TfrmExport_BRAXOLD_PLOVA::closeEvent(QCloseEvent* event) {
    // When the settings can't be saved the window stays open, so the operator can see the message and
    // retry instead of losing the settings.
    if (runHandler(this, [this] { FormCloseQuery(); }))
        event->accept();
    else
        event->ignore();
}

void TfrmExport_BRAXOLD_PLOVA::FormCloseQuery() {
    SaveIt();
    FClosing = true;
}

namespace {

int readIndex(const QString& value) { return rt::StrToInt(value.toStdU16String()); }

}  // namespace

void TfrmExport_BRAXOLD_PLOVA::LoadIt() {
    const ProfileFile ini(settingsFilePath());
    const QString section = QString::fromUtf16(kSettingsSection);
    // Each control's name is its key; the order of the reads is part of the behaviour: a bad index stops
    // the load and leaves the later controls as they are.
    const auto read = [&](const QWidget* control) { return ini.readString(section, control->objectName(), {}); };
    const auto applyText = [&](QLineEdit* box) {
        const QString value = read(box);
        if (!value.isEmpty())
            box->setText(value);
    };

    if (const QString v = read(lblauth); !v.isEmpty())
        lblauth->setItemIndex(readIndex(v));
    if (const QString v = read(lblprovider); !v.isEmpty())
        lblprovider->setCurrentIndex(readIndex(v));  // outside the items: no selection
    if (const QString v = read(lblserver); !v.isEmpty()) {
        lblserver->setText(v);
    } else if (const QString host = notices::GetLocalHostName(); !host.isEmpty()) {
        lblserver->setText(host);
    }
    applyText(lbluser);
    if (const QString v = read(lblpassw); !v.isEmpty()) {
        // A value without the protected form's mark is a plain password from an earlier version; one that
        // can't be read back (another user or machine) leaves the box empty.
        const std::optional<std::string> plain = platform::unprotect(v.toStdString());
        lblpassw->setText(plain ? QString::fromStdString(*plain) : QString());
    }
    applyText(lbldirektori);
    applyText(lblseparate);
    applyText(lblport);
    applyText(lbldb);
    applyText(lbldll);
    if (const QString v = read(lblstok); !v.isEmpty())
        lblstok->setItemIndex(readIndex(v));
}

void TfrmExport_BRAXOLD_PLOVA::SaveIt() {
    ProfileFile ini(settingsFilePath());
    const QString section = QString::fromUtf16(kSettingsSection);
    const auto write = [&](const QWidget* control, const QString& value) {
        ini.writeString(section, control->objectName(), value);
    };
    const QString password = lblpassw->text();
    write(lblserver, lblserver->text());
    write(lbluser, lbluser->text());
    // An empty password holds no secret; anything else is stored only in protected form.
    write(lblpassw, password.isEmpty() ? QString() : QString::fromStdString(platform::protect(password.toStdString())));
    write(lbldirektori, lbldirektori->text());
    write(lblseparate, lblseparate->text());
    write(lblport, lblport->text());
    write(lbldb, lbldb->text());
    write(lbldll, lbldll->text());
    write(lblstok, QString::number(lblstok->itemIndex()));
    write(lblauth, QString::number(lblauth->itemIndex()));
    write(lblprovider, QString::number(lblprovider->currentIndex()));
    ini.updateFile();
}

void TfrmExport_BRAXOLD_PLOVA::tblexportAfterOpen() { btnExport->setEnabled(true); }

void TfrmExport_BRAXOLD_PLOVA::tblexportAfterClose() { btnExport->setEnabled(false); }

void TfrmExport_BRAXOLD_PLOVA::btnCekReleaseClick() {
    // Enabling a running timer doesn't restart it, so repeated presses still give one firing.
    if (!timerCekRelease->isActive())
        timerCekRelease->start();
}

void TfrmExport_BRAXOLD_PLOVA::timerCekReleaseTimer() {
    // Disabled first, so the timer can't fire again while the update check runs.
    timerCekRelease->stop();
}

}  // namespace plova::app
