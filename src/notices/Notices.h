#pragma once

#include <QChar>
#include <QString>

#include <functional>
#include <memory>

class QMessageBox;

namespace plova::platform {
class ToneSink;
}

namespace plova::notices {

/// The per-user key that holds the notice-tone flag. On Windows QSettings maps it into
/// HKEY_CURRENT_USER; on Linux it is a group in ~/.config/Velqar/Dorvex.conf.
inline constexpr const char *kNoticeKeyPath = "SOFTWARE\\Velqar\\Dorvex";

/// The two stored texts of this unit, kept in scrambled (MirrorText) form and unscrambled when used.
/// The defaults are the shipped values; a caller (or a test) may change them.
struct NoticeSettings {
    /// Value name of the notice-tone flag under kNoticeKeyPath (four characters when plain).
    QString scrambledFlagName;
    /// Path of the marker file that makes CopySqlIfMarked copy (eight characters when plain).
    QString scrambledMarkerPath;

    /// The shipped defaults.
    static NoticeSettings defaults();
};

/// The process-wide settings used by ShowNotice and CopySqlIfMarked.
NoticeSettings &noticeSettings();

/// Shows @p text in an information message with one OK button and returns when it is closed.
///
/// The per-user flag decides about the tone: missing or empty, the flag is armed with "Y" and no tone
/// sounds; exactly "Y", an 800 Hz tone of 100 ms plays on the tone component's worker while the
/// message is up; any other text, silence.
void ShowNotice(const QString &text);

/// Reads a text value under the current user's @p keyPath (backslash-separated).
/// A missing value is created empty. @return empty when the key cannot be opened or the value is empty.
QString ReadUserRegValue(const QString &keyPath, const QString &valueName);

/// Writes a text value under the current user's @p keyPath; does nothing when the key cannot be opened.
void WriteUserRegValue(const QString &keyPath, const QString &valueName, const QString &value);

/// This machine's host name as the name service resolves it (may be fully qualified); the plain
/// local name when it cannot be resolved.
QString GetLocalHostName();

/// Mirrors a digit (0..9 -> 9..0) or an ASCII letter (A..Z -> Z..A, a..z -> z..a); any other
/// character is returned unchanged. Applying it twice gives the character back.
QChar MirrorChar(QChar ch);

/// MirrorChar applied to every character; the result has the same length as @p text (any length).
QString MirrorText(const QString &text);

/// Parses @p text with the process-wide short date pattern and date separator and renders it as
/// "yyyy/MM/dd", the "/" being the date separator of the system's default locale.
/// @throws plova::rt::EConvertError "'<text>' is not a valid date" when the text does not parse.
QString DateTextToYMD(const QString &text);

/// As DateTextToYMD, joining the parts with @p systemDateSeparator instead of the system default
/// locale's separator.
QString DateTextToYMD(const QString &text, QChar systemDateSeparator);

/// Puts @p text on the clipboard as plain text when the marker file exists. Never fails: every error
/// (no application, no clipboard) is swallowed.
void CopySqlIfMarked(const QString &text);

/// Seams so that tests (and other front ends) can run notices without a human or a sound device.
namespace seams {

/// When set, ShowNotice hands its fully built message box to @p hook instead of running it; the box
/// counts as closed when the hook returns. Pass an empty function to restore the real dialog.
void setMessageBoxHook(std::function<void(QMessageBox &)> hook);

/// When set, every tone component created by ShowNotice plays through a sink made by @p factory
/// instead of the platform's tone output. Pass an empty function to restore the default.
void setToneSinkFactory(std::function<std::unique_ptr<platform::ToneSink>()> factory);

} // namespace seams

} // namespace plova::notices
