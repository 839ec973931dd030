#pragma once
// The main window of the exporter: every input of the tool, the preview grid, the settings file beside
// the executable, and the start-up and closing steps.
//
// The handlers of the connection, preview and export actions are members of this class implemented in
// their own source files; every handler runs through runHandler() (AppErrors.h), so an error that leaves
// it reaches the default error display and never the event loop.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimer;

namespace plova::app {

namespace db {
class SqlConnection;
class SqlQuery;
}  // namespace db

class DatasetTableModel;
class TRadioGroup;

class TfrmExport_BRAXOLD_PLOVA : public QWidget {
    Q_OBJECT
public:
    /// The window's caption.
    static constexpr const char16_t* kCaption = u"Export BRAXOLD PLOVA - RELEASE 21.04.2017";
    /// The section of the settings file that holds the saved controls.
    static constexpr const char16_t* kSettingsSection = u"general";

    explicit TfrmExport_BRAXOLD_PLOVA(QWidget* parent = nullptr);
    ~TfrmExport_BRAXOLD_PLOVA() override;

    /// The executable whose folder and name give the settings file; the running executable unless set.
    void setExecutablePath(const QString& path);
    const QString& executablePath() const { return m_executablePath; }

    /// The settings file's name without its folder, as FormShow computed it.
    const QString& iniFileName() const { return FIniFileName; }
    /// The settings file's full path: the executable's folder and iniFileName().
    QString settingsFilePath() const;

    /// True from the close query on: the connection closing with the window then touches no control.
    bool isClosing() const { return FClosing; }

    /// Reads the settings file into the controls.
    /// @throws rt::EConvertError "'<value>' is not a valid integer value" for an index key that is no
    ///         integer; the keys after it are not read.
    void LoadIt();
    /// Writes the eleven saved controls into the settings file.
    /// @throws rt::Exception "Unable to write to <path>" when the file can't be written.
    void SaveIt();

public slots:
    /// After-open event of both queries: enables btnExport.
    void tblexportAfterOpen();
    /// After-close event of both queries: disables btnExport.
    void tblexportAfterClose();

public:
    // The window's controls, named as the settings file and the tests know them.
    QFrame* Panel1;
    QLabel* Label14;
    QPushButton* btnCekRelease;
    QFrame* Panel2;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QFrame* Panel3;

    QPushButton* btnConnect;
    QPushButton* btnDisconnect;
    QCheckBox* lbldirect;
    TRadioGroup* lblauth;
    QComboBox* lblprovider;
    QLineEdit* lblserver;
    QLineEdit* lbluser;
    QLineEdit* lblport;
    QLineEdit* lbldll;
    QLineEdit* lblpassw;
    QLineEdit* lbldb;
    QLineEdit* lblseparate;
    QDateEdit* lbltgl1;
    QDateEdit* lbltgl2;
    QCheckBox* lblmasterbarang;
    QLineEdit* lblnoinv;
    QLineEdit* lblsls;
    QLineEdit* lbldirektori;
    TRadioGroup* lblstok;
    QPushButton* btnPreview;
    QPushButton* btnExport;
    QProgressBar* lblprogress;
    QPlainTextEdit* lbloutput;
    QTableView* gridExport;

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label11;
    QLabel* Label12;
    QLabel* Label13;

    QTimer* timerCekRelease;

    // The database connection and the two queries on it; the grid shows tblexport through dsexport.
    std::unique_ptr<db::SqlConnection> FConnection;
    std::unique_ptr<db::SqlQuery> tblexport;
    std::unique_ptr<db::SqlQuery> tblmaster;
    DatasetTableModel* dsexport;

    // The SQL templates, one entry per line (SqlTemplates.h).
    QStringList sql_penjualan_detail;
    QStringList sql_produk;
    QStringList sql_masterproduk;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Handlers. Those of the connection, preview and export actions live in their own source files.
    void FormShow();
    void FormCloseQuery();
    void btnConnectClick();
    void btnDisconnectClick();
    void FConnectionBeforeConnect();
    void FConnectionAfterConnect();
    void FConnectionAfterDisconnect();
    void lbldirectClick();
    void btnPreviewClick();
    void btnExportClick();
    void btnCekReleaseClick();
    void timerCekReleaseTimer();

    void buildTopStrip(QWidget* parent);
    void buildInputPanel(QWidget* parent);
    void bindHandlers();
    void createDataComponents();
    /// Moves the focus into a radio group that has no selection: onto its first item.
    static void focusGroup(TRadioGroup* group);

    QString m_executablePath;
    QString FIniFileName;
    bool FClosing = false;
    bool m_firstShow = true;
};

}  // namespace plova::app
