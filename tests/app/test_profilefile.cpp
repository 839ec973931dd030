// The settings file format: reading and writing profile files, and the settings file's name.

#include <QtTest>

#include <QTemporaryDir>

#include <unistd.h>

#include "app/ProfileFile.h"
#include "app/SettingsPath.h"

using plova::app::ProfileFile;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

}  // namespace

class TestProfileFile : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

private slots:
    void readString_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        const QByteArray basic = "[general]\r\nlblserver=db01\r\nlbluser=sa\r\n";
        QTest::newRow("plain") << basic << "general" << "lbluser" << "sa";
        QTest::newRow("names ignore case") << basic << "GENERAL" << "LblServer" << "db01";
        QTest::newRow("blanks around names")
            << QByteArray("  [ general ]  \r\n  lbluser  =x\r\n") << "general" << "lbluser" << "x";
        QTest::newRow("value keeps its blanks and later '='")
            << QByteArray("[general]\nlblseparate= a=b \n") << "general" << "lblseparate" << " a=b ";
        QTest::newRow("tab value") << QByteArray("[general]\nlblseparate=\t\n") << "general" << "lblseparate"
                                   << "\t";
        QTest::newRow("LF and CR LF mixed")
            << QByteArray("[a]\nk=1\r\n[general]\nlbldb=x\r\n") << "general" << "lbldb" << "x";
        QTest::newRow("first of two equal keys")
            << QByteArray("[general]\nlbldb=first\nLBLDB=second\n") << "general" << "lbldb" << "first";
        QTest::newRow("key of another section")
            << QByteArray("[other]\nlbldb=x\n[general]\n") << "general" << "lbldb" << "<default>";
        QTest::newRow("comment line is no key")
            << QByteArray("[general]\n;lbldb=x\n") << "general" << "lbldb" << "<default>";
        QTest::newRow("missing section") << basic << "other" << "lbluser" << "<default>";
        QTest::newRow("empty value is a value") << QByteArray("[general]\nlbldll=\n") << "general" << "lbldll"
                                                << "";
        QTest::newRow("ANSI text of older files")
            << QByteArray("[general]\nlbldirektori=C:\\Daftar\xE9\n") << "general" << "lbldirektori"
            << QString::fromUtf8("C:\\Daftar\xC3\xA9");
        QTest::newRow("UTF-8 text") << QByteArray("[general]\nlbldirektori=/data/\xC3\xA9t\xC3\xA9\n")
                                    << "general" << "lbldirektori" << QString::fromUtf8("/data/\xC3\xA9t\xC3\xA9");
    }
    void readString() {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const QString p = path("read.ini");
        writeAll(p, file);
        QCOMPARE(ProfileFile(p).readString(section, key, "<default>"), expected);
    }

    void ansiFileInTheConfiguredCodePage() {
        const QString p = path("cyrillic.ini");
        writeAll(p, "[general]\nlbldb=\xC4\xE0\n");  // "Да" in code page 1251
        qputenv("PLOVA_ANSI_CODEPAGE", "1251");
        const QString value = ProfileFile(p).readString("general", "lbldb", {});
        qunsetenv("PLOVA_ANSI_CODEPAGE");
        QCOMPARE(value, QString::fromUtf8("\xD0\x94\xD0\xB0"));
    }

    void missingFileReadsEmptyAndIsNotCreated() {
        const QString p = path("absent.ini");
        QCOMPARE(ProfileFile(p).readString("general", "lbluser", "d"), QString("d"));
        QVERIFY(!QFile::exists(p));
    }

    void writeString_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("new file") << QByteArray() << "lblserver" << "db01"
                                  << QByteArray("[general]\r\nlblserver=db01\r\n");
        QTest::newRow("overwritten in place, spelling kept")
            << QByteArray("[General]\nLblServer = old\nlbluser=sa\n") << "lblserver" << "new"
            << QByteArray("[General]\r\nLblServer=new\r\nlbluser=sa\r\n");
        QTest::newRow("new key after the section's last entry")
            << QByteArray("[general]\nlbluser=sa\n; note\n\n[next]\nk=v\n") << "lbldb" << "x"
            << QByteArray("[general]\r\nlbluser=sa\r\n; note\r\nlbldb=x\r\n\r\n[next]\r\nk=v\r\n");
        QTest::newRow("new section at the end, other lines kept")
            << QByteArray("top line\n[other]\nk=v") << "lbldb" << "x"
            << QByteArray("top line\r\n[other]\r\nk=v\r\n\r\n[general]\r\nlbldb=x\r\n");
        QTest::newRow("line breaks in a value can't forge a key")
            << QByteArray() << "lbldb" << "x\r\n[evil]\nk=v"
            << QByteArray("[general]\r\nlbldb=x  [evil] k=v\r\n");
    }
    void writeString() {
        QFETCH(QByteArray, before);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        const QString p = path("write.ini");
        QFile::remove(p);
        if (!before.isEmpty())
            writeAll(p, before);
        ProfileFile ini(p);
        ini.writeString("general", key, value);
        ini.updateFile();
        QCOMPARE(readAll(p), after);
    }

    void valuesReadBackAsWritten_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("blank") << " ";
        QTest::newRow("tab") << "\t";
        QTest::newRow("quoted") << "\"|\"";
        QTest::newRow("non-ASCII") << QString::fromUtf8("\xD0\x96|\xC3\xA9");
    }
    void valuesReadBackAsWritten() {
        QFETCH(QString, value);
        const QString p = path("roundtrip.ini");
        QFile::remove(p);
        ProfileFile ini(p);
        ini.writeString("general", "lblseparate", value);
        ini.updateFile();
        QCOMPARE(ProfileFile(p).readString("general", "lblseparate", "<default>"), value);
    }

    void unwritableFileFailsWithItsPath() {
        // A folder standing where the file should be can't be replaced by anyone, root included.
        const QString p = path("blocked.ini");
        QVERIFY(QDir().mkpath(p));
        ProfileFile ini(p);
        ini.writeString("general", "lbldb", "x");
        try {
            ini.updateFile();
            QFAIL("no error");
        } catch (const std::exception& e) {
            QCOMPARE(QString::fromUtf8(e.what()), "Unable to write to " + QDir::toNativeSeparators(p));
        }
        QVERIFY(QFileInfo(p).isDir());
    }

    void readOnlyFileIsNotReplaced() {
        if (geteuid() == 0)
            QSKIP("root may write to any file");
        const QString p = path("readonly.ini");
        writeAll(p, "[general]\r\nlbldb=old\r\n");
        QVERIFY(QFile::setPermissions(p, QFile::ReadOwner));
        ProfileFile ini(p);
        ini.writeString("general", "lbldb", "new");
        QVERIFY_THROWS_EXCEPTION(std::exception, ini.updateFile());
        QCOMPARE(readAll(p), QByteArray("[general]\r\nlbldb=old\r\n"));
    }

    void iniFileName_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("ini");
        QTest::newRow("Windows name") << "Plova_Export_BRAXOLD_PLOVA.exe" << "Plova_Export_BRAXOLD_PLOVA.ini";
        QTest::newRow("upper case") << "PLOVA.EXE" << "PLOVA.ini";
        QTest::newRow("mixed case, every one") << "a.Exe.eXe" << "a.ini.ini";
        QTest::newRow("inside the name") << "tool.exec" << "tool.inic";
        QTest::newRow("no .exe") << "Plova_Export_BRAXOLD_PLOVA" << "Plova_Export_BRAXOLD_PLOVA.ini";
        QTest::newRow("other extension") << "plova.bin" << "plova.bin.ini";
    }
    void iniFileName() {
        QFETCH(QString, executable);
        QFETCH(QString, ini);
        QCOMPARE(plova::app::iniFileNameFor(executable), ini);
        QVERIFY(plova::app::iniFileNameFor(executable) != executable);
    }

    void settingsPathIsBesideTheExecutable() {
        QCOMPARE(plova::app::settingsFilePath("/opt/plova/bin/Plova.exe", "Plova.ini"),
                 QString("/opt/plova/bin/Plova.ini"));
    }
};

QTEST_GUILESS_MAIN(TestProfileFile)
#include "test_profilefile.moc"
