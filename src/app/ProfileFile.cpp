#include "app/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include "app/AppErrors.h"
#include "runtime/CodePage.h"

namespace plova::app {

namespace {

bool isHeader(const QString& line) { return line.trimmed().startsWith(u'['); }

QString headerName(const QString& line) {
    const QString t = line.trimmed();
    const qsizetype close = t.indexOf(u']');
    return (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
}

// The key of an entry line, or a null string for lines that hold no entry (blank lines, comments, lines
// without "=").
QString entryKey(const QString& line) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u';'))
        return {};
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return {};
    return line.left(eq).trimmed();
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString decode(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    try {
        return QString::fromStdU16String(
            rt::ansiToUtf16(std::string_view(bytes.constData(), size_t(bytes.size())), rt::CP_ACP));
    } catch (const rt::Exception&) {
        return QString::fromLatin1(bytes);  // the configured code page is unknown to the converter
    }
}

}  // namespace

ProfileFile::ProfileFile(QString path) : m_path(std::move(path)) {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = decode(file.readAll());
    if (text.isEmpty())
        return;
    m_lines = text.split(u'\n');
    for (QString& line : m_lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    // A final line end leaves one empty piece behind that is no line of the file.
    if (text.endsWith(u'\n'))
        m_lines.removeLast();
}

int ProfileFile::findSection(const QString& section) const {
    for (int i = 0; i < m_lines.size(); ++i) {
        if (isHeader(m_lines[i]) && sameName(headerName(m_lines[i]), section.trimmed()))
            return i;
    }
    return -1;
}

int ProfileFile::sectionEnd(int sectionLine) const {
    int i = sectionLine + 1;
    while (i < m_lines.size() && !isHeader(m_lines[i]))
        ++i;
    return i;
}

int ProfileFile::findKey(int sectionLine, const QString& key) const {
    const int end = sectionEnd(sectionLine);
    for (int i = sectionLine + 1; i < end; ++i) {
        const QString name = entryKey(m_lines[i]);
        if (!name.isNull() && sameName(name, key.trimmed()))
            return i;
    }
    return -1;
}

QString ProfileFile::readString(const QString& section, const QString& key,
                                const QString& defaultValue) const {
    const int s = findSection(section);
    if (s < 0)
        return defaultValue;
    const int k = findKey(s, key);
    if (k < 0)
        return defaultValue;
    const QString& line = m_lines[k];
    return line.mid(line.indexOf(u'=') + 1);
}

void ProfileFile::writeString(const QString& section, const QString& key, const QString& value) {
    QString safeValue = value;
    safeValue.replace(u'\r', u' ').replace(u'\n', u' ');

    int s = findSection(section);
    if (s < 0) {
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines.append(QString());
        m_lines.append(u'[' + section.trimmed() + u']');
        m_lines.append(key.trimmed() + u'=' + safeValue);
        return;
    }
    const int k = findKey(s, key);
    if (k >= 0) {
        // Keep the key's spelling as the file has it.
        m_lines[k] = entryKey(m_lines[k]) + u'=' + safeValue;
        return;
    }
    // After the section's last non-blank line, so blank lines that separate it from the next section
    // stay where they are.
    int insertAt = sectionEnd(s);
    while (insertAt > s + 1 && m_lines[insertAt - 1].trimmed().isEmpty())
        --insertAt;
    m_lines.insert(insertAt, key.trimmed() + u'=' + safeValue);
}

void ProfileFile::updateFile() const {
    QString text;
    for (const QString& line : m_lines)
        text += line + QStringLiteral("\r\n");
    const QByteArray bytes = text.toUtf8();

    QSaveFile file(m_path);
    // Like the Windows profile functions, a file marked read-only is not replaced.
    const QFileInfo info(m_path);
    const bool readOnly = info.exists() && info.isFile() && !info.isWritable();
    if (readOnly || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw appError(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(m_path)));
}

}  // namespace plova::app
