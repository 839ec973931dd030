#include "notices/Notices.h"

#include "RecordingSink.h"
#include "runtime/Exceptions.h"
#include "runtime/FormatSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace plova::notices;
using plova::notices::testing::RecordingSink;
using plova::notices::testing::Tone;
using plova::notices::testing::ToneLog;

namespace {

const QString kKey = QStringLiteral("SOFTWARE\\Velqar\\Dorvex");
const QString kGroup = QStringLiteral("SOFTWARE/Velqar/Dorvex");

// What a test sees of one notice.
struct Shown {
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    bool toneStartedWhileUp;
};

} // namespace

class NoticesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mirrorText_data();
    void mirrorText();
    void storedTextsUnscrambleToTheirLengths();

    void readCreatesMissingValueEmpty();

    void firstNoticeArmsTheFlagSilentlyLaterOnesSoundTheTone();
    void otherFlagTextsStaySilentAndUnchanged_data();
    void otherFlagTextsStaySilentAndUnchanged();
    void flagThatCannotBeWrittenGivesMessageWithoutTone();
    void flagNameIsASetting();

    void dateTextToYMD_data();
    void dateTextToYMD();
    void dateTextToYMDJoinsWithTheSystemSeparator();
    void dateTextToYMDRejectsInvalidDates_data();
    void dateTextToYMDRejectsInvalidDates();

    void copySqlIfMarked_data();
    void copySqlIfMarked();

private:
    QString storeFile() const { return QSettings(QStringLiteral("Velqar"), QStringLiteral("Dorvex")).fileName(); }
    QVariant storedFlag(const QString &name) const
    {
        QSettings store(QStringLiteral("Velqar"), QStringLiteral("Dorvex"));
        return store.value(kGroup + QLatin1Char('/') + name);
    }
    void storeFlag(const QString &name, const QString &value)
    {
        QSettings store(QStringLiteral("Velqar"), QStringLiteral("Dorvex"));
        store.setValue(kGroup + QLatin1Char('/') + name, value);
    }
    QString plainFlagName() const { return MirrorText(NoticeSettings::defaults().scrambledFlagName); }

    std::vector<Shown> m_shown;
    std::shared_ptr<ToneLog> m_log;
    int m_beepersCreated = 0;
    QTemporaryDir m_scratch;
    plova::rt::FormatSettings m_savedFormats;
};

void NoticesTest::initTestCase()
{
    QVERIFY(m_scratch.isValid());
    // The process-wide formats as the main window sets them.
    m_savedFormats = plova::rt::formatSettings();
    plova::rt::formatSettings().DateSeparator = u'/';
    plova::rt::formatSettings().ShortDateFormat = u"dd/mm/yyyy";
}

void NoticesTest::init()
{
    // Each test starts with a user who has never seen a notice.
    const QString file = storeFile();
    QDir(file).removeRecursively();
    QFile::remove(file);
    noticeSettings() = NoticeSettings::defaults();

    m_shown.clear();
    m_log = std::make_shared<ToneLog>();
    m_beepersCreated = 0;
    seams::setToneSinkFactory([this]() -> std::unique_ptr<plova::platform::ToneSink> {
        ++m_beepersCreated;
        return std::make_unique<RecordingSink>(m_log);
    });
    seams::setMessageBoxHook([this](QMessageBox &box) {
        // While the box is up, a tone that was queued gets played.
        const bool toneStarted = m_beepersCreated > 0 && m_log->waitForStarted(1);
        m_shown.push_back({box.text(), box.icon(), box.standardButtons(), toneStarted});
    });
}

void NoticesTest::cleanup()
{
    seams::setMessageBoxHook({});
    seams::setToneSinkFactory({});
    plova::rt::formatSettings().DateSeparator = u'/';
    plova::rt::formatSettings().ShortDateFormat = u"dd/mm/yyyy";
}

void NoticesTest::mirrorText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("letters and digits") << "Az09" << "Za90";
    QTest::newRow("whole alphabet") << "abcdefghijklmnopqrstuvwxyz0123456789"
                                    << "zyxwvutsrqponmlkjihgfedcba9876543210";
    QTest::newRow("punctuation passes") << "C:\\sql.on" << "X:\\hjo.lm";
    QTest::newRow("only separators") << ":\\/ .-" << ":\\/ .-";
    QTest::newRow("non-ASCII letters pass") << QString::fromUtf8("éÄß") << QString::fromUtf8("éÄß");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("longer than 255") << QString("Az09").repeated(100) << QString("Za90").repeated(100);
}

void NoticesTest::mirrorText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(MirrorText(text), expected);
    QCOMPARE(MirrorText(MirrorText(text)), text);
    for (QChar ch : text)
        QCOMPARE(MirrorChar(MirrorChar(ch)), ch);
}

void NoticesTest::storedTextsUnscrambleToTheirLengths()
{
    const NoticeSettings stored = NoticeSettings::defaults();
    QCOMPARE(MirrorText(stored.scrambledFlagName).size(), 4);
    QCOMPARE(MirrorText(stored.scrambledMarkerPath).size(), 8);
    QVERIFY(MirrorText(stored.scrambledFlagName) != stored.scrambledFlagName);
}

void NoticesTest::readCreatesMissingValueEmpty()
{
    QCOMPARE(ReadUserRegValue(kKey, QStringLiteral("Abcd")), QString());
    QVERIFY(storedFlag(QStringLiteral("Abcd")).isValid());
    QCOMPARE(storedFlag(QStringLiteral("Abcd")).toString(), QString());

    WriteUserRegValue(kKey, QStringLiteral("Abcd"), QStringLiteral("value 1"));
    QCOMPARE(ReadUserRegValue(kKey, QStringLiteral("Abcd")), QStringLiteral("value 1"));
    QCOMPARE(storedFlag(QStringLiteral("Abcd")).toString(), QStringLiteral("value 1"));
}

void NoticesTest::firstNoticeArmsTheFlagSilentlyLaterOnesSoundTheTone()
{
    ShowNotice(QStringLiteral("Tidak ada data"));
    QCOMPARE(m_shown.size(), std::size_t(1));
    QCOMPARE(m_shown[0].text, QStringLiteral("Tidak ada data"));
    QCOMPARE(m_shown[0].icon, QMessageBox::Information);
    QCOMPARE(m_shown[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(m_beepersCreated, 0);
    QCOMPARE(storedFlag(plainFlagName()).toString(), QStringLiteral("Y"));

    ShowNotice(QStringLiteral("Finish"));
    QCOMPARE(m_shown.size(), std::size_t(2));
    QCOMPARE(m_shown[1].text, QStringLiteral("Finish"));
    QCOMPARE(m_beepersCreated, 1);
    QVERIFY(m_shown[1].toneStartedWhileUp);
    QCOMPARE(m_log->finished(), (std::vector<Tone>{{800, 100}}));
    QCOMPARE(storedFlag(plainFlagName()).toString(), QStringLiteral("Y"));
}

void NoticesTest::otherFlagTextsStaySilentAndUnchanged_data()
{
    QTest::addColumn<QString>("flag");
    QTest::newRow("lower-case y") << "y";
    QTest::newRow("N") << "N";
    QTest::newRow("YES") << "YES";
    QTest::newRow("blank before Y") << " Y";
}

void NoticesTest::otherFlagTextsStaySilentAndUnchanged()
{
    QFETCH(QString, flag);
    storeFlag(plainFlagName(), flag);
    ShowNotice(QStringLiteral("Finish"));
    ShowNotice(QStringLiteral("Finish"));
    QCOMPARE(m_shown.size(), std::size_t(2));
    QCOMPARE(m_beepersCreated, 0);
    QCOMPARE(storedFlag(plainFlagName()).toString(), flag);
}

void NoticesTest::flagThatCannotBeWrittenGivesMessageWithoutTone()
{
    // A folder where the store's file should be: the key can be neither read nor written.
    QVERIFY(QDir().mkpath(storeFile()));
    ShowNotice(QStringLiteral("Finish"));
    ShowNotice(QStringLiteral("Finish"));
    QCOMPARE(m_shown.size(), std::size_t(2));
    QCOMPARE(m_shown[1].text, QStringLiteral("Finish"));
    QCOMPARE(m_beepersCreated, 0);
    QCOMPARE(ReadUserRegValue(kKey, plainFlagName()), QString());
}

void NoticesTest::flagNameIsASetting()
{
    noticeSettings().scrambledFlagName = MirrorText(QStringLiteral("Bell"));
    ShowNotice(QStringLiteral("Finish"));
    QCOMPARE(storedFlag(QStringLiteral("Bell")).toString(), QStringLiteral("Y"));
    QVERIFY(!storedFlag(plainFlagName()).isValid());
}

void NoticesTest::dateTextToYMD_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("systemSeparator");
    QTest::addColumn<QString>("expected");
    QTest::newRow("slash") << "31/01/2017" << QChar('/') << "2017/01/31";
    QTest::newRow("dash") << "31/01/2017" << QChar('-') << "2017-01-31";
    QTest::newRow("short day and month") << "1/2/2017" << QChar('.') << "2017.02.01";
    QTest::newRow("leap day") << "29/02/2016" << QChar('/') << "2016/02/29";
}

void NoticesTest::dateTextToYMD()
{
    QFETCH(QString, text);
    QFETCH(QChar, systemSeparator);
    QFETCH(QString, expected);
    QCOMPARE(DateTextToYMD(text, systemSeparator), expected);
}

void NoticesTest::dateTextToYMDJoinsWithTheSystemSeparator()
{
    // The process-wide separator decides the parsing only; the output follows the system locale.
    const QChar system(plova::rt::systemDefaultFormatSettings().DateSeparator);
    const char16_t processWide = system == QChar('-') ? u'.' : u'-';
    plova::rt::formatSettings().DateSeparator = processWide;
    const QString text = QStringList{"31", "01", "2017"}.join(QChar(processWide));
    QCOMPARE(DateTextToYMD(text), QStringList({"2017", "01", "31"}).join(system));
}

void NoticesTest::dateTextToYMDRejectsInvalidDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("no such day") << "31/02/2017";
    QTest::newRow("not a date") << "abc";
    QTest::newRow("empty") << "";
    QTest::newRow("other separator") << "2017-01-31";
}

void NoticesTest::dateTextToYMDRejectsInvalidDates()
{
    QFETCH(QString, text);
    try {
        DateTextToYMD(text, QChar('/'));
        QFAIL("expected EConvertError");
    } catch (const plova::rt::EConvertError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("'%1' is not a valid date").arg(text));
    }
}

void NoticesTest::copySqlIfMarked_data()
{
    QTest::addColumn<QString>("marker"); // "", "file" or "folder"
    QTest::addColumn<bool>("copied");
    QTest::newRow("no marker") << "" << false;
    QTest::newRow("marker file") << "file" << true;
    QTest::newRow("folder in its place") << "folder" << false;
}

void NoticesTest::copySqlIfMarked()
{
    QFETCH(QString, marker);
    QFETCH(bool, copied);
    const QString path = m_scratch.filePath(QStringLiteral("marker-%1").arg(QTest::currentDataTag()));
    if (marker == QLatin1String("file")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (marker == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    }
    noticeSettings().scrambledMarkerPath = MirrorText(path);

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const QString sql = QStringLiteral("SELECT h.invh_invoice_no FROM SO_INVOICE_HEADER h");
    CopySqlIfMarked(sql);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied ? sql : QStringLiteral("before"));
}

int main(int argc, char **argv)
{
    // A home of its own, so the real user's settings are never touched.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Plova Exporter - BRAXOLD To PLOVA"));
    NoticesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "NoticesTest.moc"
