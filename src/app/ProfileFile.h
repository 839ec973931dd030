#pragma once
// A profile file (the "[section] / key=value" text format of Windows settings files) read into memory,
// edited there and written back in one piece.
//
// It behaves as the Windows profile functions do where that matters for files shared with earlier
// versions of the tool:
//  - section and key names are compared without regard to letter case, and surrounding blanks of a name
//    are ignored; the first matching section and the first matching key in it count;
//  - a value is the plain text after the first "=" of its line: no quoting, no escapes;
//  - writing a key that exists overwrites that line in place (keeping the key's spelling); a new key is
//    added after the last entry of its section; a new section is added at the end of the file;
//  - every other line (other sections, comments, blank lines, lines without "=") is kept as it was;
//  - lines end with CR LF when written.
// Unlike the Windows functions, a value keeps its blanks at both ends, so that a separator made of blanks
// or a tab reads back as it was written.
//
// Text encoding: read as UTF-8 when the bytes are valid UTF-8, else in the system's ANSI code page (files
// written by the Windows builds of the tool hold ANSI text); written as UTF-8 without a byte-order mark.

#include <QString>
#include <QStringList>

namespace plova::app {

class ProfileFile {
public:
    /// Reads @p path. A file that doesn't exist or can't be read reads as empty; nothing is created.
    explicit ProfileFile(QString path);

    const QString& path() const { return m_path; }

    /// @return the value of @p key in @p section, or @p defaultValue when the section or key is missing.
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;

    /// Sets @p key in @p section in memory; updateFile() writes it. Line breaks in @p value would start a
    /// new line in the file (and could forge another key), so each CR or LF is stored as a blank.
    void writeString(const QString& section, const QString& key, const QString& value);

    /// Writes the whole file through a temporary file in the same folder that replaces the file at the
    /// end, so a failed write leaves the previous file as it was.
    /// @throws rt::Exception "Unable to write to <path>" when the file can't be written.
    void updateFile() const;

    /// The file's lines as they will be written (without line ends).
    const QStringList& lines() const { return m_lines; }

private:
    /// Index of the line holding the header of @p section, or -1.
    int findSection(const QString& section) const;
    /// Index of the line holding @p key in the section whose header is at @p sectionLine, or -1.
    int findKey(int sectionLine, const QString& key) const;
    /// Index one past the section's last line (the next header or the end of the file).
    int sectionEnd(int sectionLine) const;

    QString m_path;
    QStringList m_lines;
};

}  // namespace plova::app
