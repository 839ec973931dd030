#include "notices/Notices.h"

#include "notices/Beeper.h"
#include "platform/HostName.h"
#include "platform/Tone.h"
#include "runtime/DateTime.h"
#include "runtime/FormatSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>

namespace plova::notices {

namespace {

// The notice flag's value name and the clipboard marker's path, scrambled with MirrorText.
// Plain: "Tone" and, per platform, an eight-character path.
constexpr const char *kScrambledFlagName = "Glmv";
#ifdef Q_OS_WIN
constexpr const char *kScrambledMarkerPath = "X:\\hjoxk"; // C:\sqlcp
#else
constexpr const char *kScrambledMarkerPath = "/gnk/hjo"; // /tmp/sql
#endif

constexpr uint16_t kNoticeToneHz = 800;
constexpr int32_t kNoticeToneMs = 100;

std::function<void(QMessageBox &)> g_messageBoxHook;
std::function<std::unique_ptr<platform::ToneSink>()> g_toneSinkFactory;

// The per-user store. QSettings("Velqar", "Dorvex") is HKCU\Software\Velqar\Dorvex on Windows and
// ~/.config/Velqar/Dorvex.conf on Linux; the registry-style key path becomes a group path inside it.
QString groupOf(const QString &keyPath)
{
    QString group = keyPath;
    group.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return group;
}

// "The key can be opened": the store can be read and written (the registry key is opened with
// write access, creating it when missing).
bool keyOpens(QSettings &store)
{
    return store.status() == QSettings::NoError && store.isWritable();
}

} // namespace

NoticeSettings NoticeSettings::defaults()
{
    return {QString::fromLatin1(kScrambledFlagName), QString::fromLatin1(kScrambledMarkerPath)};
}

NoticeSettings &noticeSettings()
{
    static NoticeSettings settings = NoticeSettings::defaults();
    return settings;
}

QString ReadUserRegValue(const QString &keyPath, const QString &valueName)
{
    QSettings store(QStringLiteral("Velqar"), QStringLiteral("Dorvex"));
    if (!keyOpens(store))
        return {};
    store.beginGroup(groupOf(keyPath));
    if (store.value(valueName).toString().isEmpty()) {
        // Leave the value in place, empty, so that it exists from now on.
        store.setValue(valueName, QString());
        store.sync();
        return {};
    }
    return store.value(valueName).toString();
}

void WriteUserRegValue(const QString &keyPath, const QString &valueName, const QString &value)
{
    QSettings store(QStringLiteral("Velqar"), QStringLiteral("Dorvex"));
    if (!keyOpens(store))
        return;
    store.beginGroup(groupOf(keyPath));
    store.setValue(valueName, value);
    store.sync();
}

void ShowNotice(const QString &text)
{
    const QString key = QString::fromLatin1(kNoticeKeyPath);
    const QString flagName = MirrorText(noticeSettings().scrambledFlagName);

    std::unique_ptr<TbtBeeper> beeper;
    if (ReadUserRegValue(key, flagName).isEmpty()) {
        // First notice for this user: arm the flag, no tone this time.
        WriteUserRegValue(key, flagName, QStringLiteral("Y"));
    } else if (ReadUserRegValue(key, flagName) == QLatin1String("Y")) {
        std::shared_ptr<platform::ToneSink> sink;
        if (g_toneSinkFactory)
            sink = g_toneSinkFactory();
        beeper = std::make_unique<TbtBeeper>(QCoreApplication::instance(), std::move(sink));
        beeper->PlayTone(kNoticeToneHz, kNoticeToneMs);
    }

    // A message box needs the widget application; without one there is nobody to show it to.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QMessageBox box(QMessageBox::Information, QGuiApplication::applicationDisplayName(), text,
                        QMessageBox::Ok);
        if (g_messageBoxHook)
            g_messageBoxHook(box);
        else
            box.exec();
    }
    beeper.reset();
}

QString GetLocalHostName()
{
    return QString::fromLocal8Bit(platform::localHostName());
}

QChar MirrorChar(QChar ch)
{
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9')
        return QChar(static_cast<char16_t>(u'9' - (c - u'0')));
    if (c >= u'A' && c <= u'Z')
        return QChar(static_cast<char16_t>(u'Z' - (c - u'A')));
    if (c >= u'a' && c <= u'z')
        return QChar(static_cast<char16_t>(u'z' - (c - u'a')));
    return ch;
}

QString MirrorText(const QString &text)
{
    QString result = text;
    for (QChar &ch : result)
        ch = MirrorChar(ch);
    return result;
}

QString DateTextToYMD(const QString &text)
{
    return DateTextToYMD(text, QChar(rt::systemDefaultFormatSettings().DateSeparator));
}

QString DateTextToYMD(const QString &text, QChar systemDateSeparator)
{
    // Parsing follows the process-wide pattern; only the output's separator comes from the system.
    const rt::TDateTime date = rt::StrToDate(text.toStdU16String());
    rt::FormatSettings output = rt::formatSettings();
    output.DateSeparator = systemDateSeparator.unicode();
    return QString::fromStdU16String(rt::FormatDateTime(u"yyyy/mm/dd", date, output));
}

void CopySqlIfMarked(const QString &text)
{
    try {
        const QFileInfo marker(MirrorText(noticeSettings().scrambledMarkerPath));
        if (marker.filePath().isEmpty() || !marker.exists() || marker.isDir())
            return;
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return;
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text, QClipboard::Clipboard);
    } catch (...) {
        // Copying is a convenience for whoever placed the marker; it never disturbs the caller.
    }
}

namespace seams {

void setMessageBoxHook(std::function<void(QMessageBox &)> hook)
{
    g_messageBoxHook = std::move(hook);
}

void setToneSinkFactory(std::function<std::unique_ptr<platform::ToneSink>()> factory)
{
    g_toneSinkFactory = std::move(factory);
}

} // namespace seams

} // namespace plova::notices
