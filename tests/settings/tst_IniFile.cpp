// The settings store against real files: reading rules, writes that keep the rest of the file, atomic
// commits.
#include "MyTools/PathBytes.h"
#include "common/TestFiles.h"
#include "settings/FileSizeLimit.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <unistd.h>

using testfiles::contents;
using testfiles::modeOf;
using testfiles::put;

// Every test slot gets a fresh temporary directory from init(), and file() names the settings file
// inside it. Tests can therefore assume the file is absent until they put bytes there or commit.
class TestIniFile : public QObject {
    Q_OBJECT

private slots:
    // QTest runs init before each test function. Replacing the unique_ptr deletes the previous
    // QTemporaryDir, and with it that test's files, before the new directory is made.
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        m_dir.setPath(m_tmp->path());
    }

    void reads_data();
    void reads();
    void integers_data();
    void integers();
    void writeKeepsEverythingElse();
    void writeCreatesFileAndSection();
    void keptBytesThatLookLikeAMarkReadBack();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void fileNameNotUtf8();
    void nothingReachesDiskBeforeCommit();
    void unsafeTextIsRefused();
    void failedCommitKeepsOldFile();
    void unwritableFolderWritesNothing();
    void unreadableFileIsNotReplaced();

private:
    QString file() const { return m_dir.filePath(QStringLiteral("sicherung.ini")); }
    std::unique_ptr<QTemporaryDir> m_tmp;
    QDir m_dir;
};

void TestIniFile::reads_data()
{
    // Each row holds the raw file bytes, the section and key asked for, and what readString must
    // return when given the default "DEF".
    QTest::addColumn<QByteArray>("data"); // "<none>": no file at all
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected"); // default is "DEF"

    const QByteArray zip = "[Zip]\nTop=10\nZipName=Haus\n";
    QTest::newRow("no file") << QByteArray("<none>") << "Zip"
                             << "Top"
                             << "DEF";
    QTest::newRow("empty file") << QByteArray() << "Zip"
                                << "Top"
                                << "DEF";
    QTest::newRow("no section") << QByteArray("[Other]\nTop=1\n") << "Zip"
                                << "Top"
                                << "DEF";
    QTest::newRow("no key") << zip << "Zip"
                            << "Left"
                            << "DEF";
    QTest::newRow("plain") << zip << "Zip"
                           << "ZipName"
                           << "Haus";
    // Section and key names match regardless of letter case.
    QTest::newRow("case of names") << zip << "zIP"
                                   << "zipname"
                                   << "Haus";
    // Blanks are trimmed around the bracketed name, around the key and around the value, so "  Top
    // =  12  " reads as "12".
    QTest::newRow("blanks around") << QByteArray("  [ Zip ]  \n  Top  =  12  \n") << "Zip"
                                   << "Top"
                                   << "12";
    // Within one section, the first line for a key wins and a later duplicate in another case is
    // ignored.
    QTest::newRow("first key wins") << QByteArray("[Zip]\nTop=1\ntop=2\n") << "Zip"
                                    << "Top"
                                    << "1";
    QTest::newRow("first section wins") << QByteArray("[Zip]\nTop=1\n[zip]\nTop=2\n") << "Zip"
                                        << "Top"
                                        << "1";
    // The earlier "[Zip]" lacks Top, so lookup goes on into the later section of the same name. A
    // matching section alone does not end the search.
    QTest::newRow("key only in later section") << QByteArray("[Zip]\nA=1\n[X]\n[zip]\nTop=2\n") << "Zip"
                                               << "Top"
                                               << "2";
    QTest::newRow("other section's key") << QByteArray("[Other]\nTop=1\n[Zip]\nLeft=2\n") << "Zip"
                                         << "Top"
                                         << "DEF";
    // Lines starting with ';' or '#' are comments even when they look like key=value.
    QTest::newRow("comment is no key") << QByteArray("[Zip]\n;Top=1\n# Top=3\n") << "Zip"
                                       << "Top"
                                       << "DEF";
    QTest::newRow("empty value") << QByteArray("[Zip]\nZipDir2=\n") << "Zip"
                                 << "ZipDir2"
                                 << "";
    // Only the first '=' splits key from value; the rest stays in the value.
    QTest::newRow("value with =") << QByteArray("[Zip]\nZipName=a=b\n") << "Zip"
                                  << "ZipName"
                                  << "a=b";
    // One pair of surrounding double quotes is removed, and the blank inside is kept.
    QTest::newRow("outer quotes") << QByteArray("[Zip]\nZipDir1=\"/home/a b/\"\n") << "Zip"
                                  << "ZipDir1"
                                  << "/home/a b/";
    // The CR before each LF is not part of the value, so the value is "5" and not "5\r".
    QTest::newRow("CR LF") << QByteArray("[Zip]\r\nTop=5\r\nLeft=6\r\n") << "Zip"
                           << "Top"
                           << "5";
    QTest::newRow("no final line end") << QByteArray("[Zip]\nTop=5") << "Zip"
                                       << "Top"
                                       << "5";
    QTest::newRow("UTF-8") << QByteArray("[Zip]\nZipName=Sch\xc3\xb6n\n") << "Zip"
                           << "ZipName" << QString::fromUtf8("Sch\xc3\xb6n");
    // A UTF-8 mark in front of the first header does not keep that header from matching.
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF[Zip]\nTop=7\n") << "Zip"
                                << "Top"
                                << "7";
    // This builds the same text as UTF-16 in both byte orders, each behind its own mark. Each code
    // unit is split into its low and high byte. Every character here is a single code unit, so one
    // pair of bytes per character is enough.
    const QString utf16 = QString::fromUtf8("[Zip]\r\nZipName=Gr\xc3\xbc\xc3\x9f\x65\r\n");
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    for (QChar c : utf16) {
        le += char(c.unicode() & 0xFF);
        le += char(c.unicode() >> 8);
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
    QTest::newRow("UTF-16 LE mark") << le << "Zip"
                                    << "ZipName" << QString::fromUtf8("Gr\xc3\xbc\xc3\x9f\x65");
    QTest::newRow("UTF-16 BE mark") << be << "Zip"
                                    << "ZipName" << QString::fromUtf8("Gr\xc3\xbc\xc3\x9f\x65");
    // A value of 3000 characters reads back as only 2047, so the reader cuts long values at that
    // length.
    QTest::newRow("3000 characters") << "[Zip]\nZipDir1=" + QByteArray(3000, 'x') + "\n"
                                     << "Zip"
                                     << "ZipDir1" << QString(2047, u'x');
}

void TestIniFile::reads()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    if (data != "<none>")
        put(file(), data);
    IniFile ini(file());
    QCOMPARE(ini.readString(section, key, QStringLiteral("DEF")), expected);
}

void TestIniFile::integers_data()
{
    QTest::addColumn<QString>("text");
    // The accepted forms are signed decimal, and hex with "0x", "0X" or "$", optionally signed.
    // Anything else gives the default 99: trailing junk, a bare prefix, a fraction, hex digits
    // without a prefix, non-ASCII digits, or values out of range.
    QTest::addColumn<int>("expected"); // default is 99

    QTest::newRow("decimal") << "7" << 7;
    QTest::newRow("negative") << "-5" << -5;
    QTest::newRow("plus") << "+4" << 4;
    QTest::newRow("0x") << "0x1" << 1;
    QTest::newRow("0X") << "0X1f" << 31;
    QTest::newRow("dollar") << "$10" << 16;
    QTest::newRow("negative hex") << "-0x10" << -16;
    // A 32-bit hex pattern is taken as a signed int, so "$FFFFFFFF" gives -1. A value needing more
    // than 32 bits is refused, as is decimal 2147483648, while -2147483648 is accepted.
    QTest::newRow("hex of 32 bits") << "$FFFFFFFF" << -1;
    QTest::newRow("word") << "abc" << 99;
    QTest::newRow("yes") << "yes" << 99;
    QTest::newRow("empty") << "" << 99;
    QTest::newRow("trailing junk") << "12abc" << 99;
    QTest::newRow("bare prefix") << "0x" << 99;
    QTest::newRow("bare dollar") << "$" << 99;
    QTest::newRow("hex digits in decimal") << "1f" << 99;
    QTest::newRow("beyond int") << "2147483648" << 99;
    // This is written as a difference because 2147483648 does not fit an int literal.
    QTest::newRow("int min") << "-2147483648" << -2147483647 - 1;
    QTest::newRow("beyond 32 bits") << "0x100000000" << 99;
    QTest::newRow("fraction") << "1.5" << 99;
    QTest::newRow("other digits") << QString::fromUtf8("\xd9\xa3") << 99;
}

void TestIniFile::integers()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    // Each text becomes the whole value of Value in section Zip, encoded as UTF-8.
    put(file(), "[Zip]\nValue=" + text.toUtf8() + "\n");
    IniFile ini(file());
    QCOMPARE(ini.readInteger(QStringLiteral("Zip"), QStringLiteral("Value"), 99), expected);
    // readBool follows readInteger: any nonzero number is true, and text that is no number gives
    // back the bool default. For "abc", the integer is 99, readBool with default true gives true,
    // and readBool with default false gives false, so "yes" is not read as true.
    QCOMPARE(ini.readBool(QStringLiteral("Zip"), QStringLiteral("Value"), true), expected != 0);
    QCOMPARE(ini.readBool(QStringLiteral("Zip"), QStringLiteral("Value"), false),
             expected != 0 && expected != 99);
}

void TestIniFile::writeKeepsEverythingElse()
{
    // Bytes that are no UTF-8 in a foreign section must come back as they were.
    const QByteArray before = "; Kommentar oben\n"
                              "[Fremd]\r\n"
                              "Wert=\xff\xfe alt\r\n"
                              "\n"
                              "[zip]\n"
                              "top=5\n"
                              "; zwischen\n"
                              "Left=6\n"
                              "\n"
                              "[Letzte]\n"
                              "X=1\n";
    // Writing only the key's own line is expected; everything else keeps its bytes. The one change
    // is that every CR LF becomes LF.
    put(file(), before);
    IniFile ini(file());
    QVERIFY(ini.writeInteger(QStringLiteral("Zip"), QStringLiteral("Top"), 42));
    QVERIFY(ini.writeString(QStringLiteral("Zip"), QStringLiteral("ZipName"), QStringLiteral("Neu")));
    QVERIFY(ini.writeBool(QStringLiteral("Zip"), QStringLiteral("AutoRun"), true));
    QVERIFY(ini.commit());
    // Three points are checked here. The existing "top" is rewritten in the caller's spelling
    // "Top", while the header stays "[zip]". New keys go after the section's last key line, before
    // the blank line that separates it from "[Letzte]". The comment line between keys stays where
    // it was.
    QCOMPARE(contents(file()), QByteArray("; Kommentar oben\n"
                                          "[Fremd]\n"
                                          "Wert=\xff\xfe alt\n"
                                          "\n"
                                          "[zip]\n"
                                          "Top=42\n"
                                          "; zwischen\n"
                                          "Left=6\n"
                                          "ZipName=Neu\n"
                                          "AutoRun=1\n"
                                          "\n"
                                          "[Letzte]\n"
                                          "X=1\n"));
}

void TestIniFile::writeCreatesFileAndSection()
{
    // No file exists yet. The new file starts directly with the header, with no blank line, and an
    // empty QString is written as "ZipDir2=".
    IniFile fresh(file());
    QVERIFY(fresh.writeInteger(QStringLiteral("Zip"), QStringLiteral("Top"), -7));
    QVERIFY(fresh.writeString(QStringLiteral("Zip"), QStringLiteral("ZipDir2"), QString()));
    QVERIFY(fresh.commit());
    QCOMPARE(contents(file()), QByteArray("[Zip]\nTop=-7\nZipDir2=\n"));

    // This case has a UTF-8 mark, CR LF endings and no final line end. The rewrite drops the mark,
    // uses LF, adds the missing line end, and puts a blank line before the new section.
    put(file(), "\xEF\xBB\xBF[Other]\r\nA=1");
    IniFile other(file());
    QVERIFY(other.writeBool(QStringLiteral("Zip"), QStringLiteral("ChkReg"), true));
    QVERIFY(other.commit());
    QCOMPARE(contents(file()), QByteArray("[Other]\nA=1\n\n[Zip]\nChkReg=1\n"));
}

void TestIniFile::keptBytesThatLookLikeAMarkReadBack()
{
    // Behind the file's own mark, bytes that read as a UTF-16 mark once that one is gone (found by fuzzing).
    put(file(), "\xEF\xBB\xBF\xFF\xFEx=1\n");
    IniFile out(file());
    QVERIFY(out.writeString(QStringLiteral("Zip"), QStringLiteral("ZipDir1"), QStringLiteral("/a/")));
    QVERIFY(out.commit());
    // Unlike the file in writeCreatesFileAndSection, this one keeps its UTF-8 mark. Without it,
    // the next read would see FF FE first, so the rewritten file still reads as UTF-8 and the new
    // key is found.
    QCOMPARE(contents(file()), QByteArray("\xEF\xBB\xBF\xFF\xFEx=1\n\n[Zip]\nZipDir1=/a/\n"));
    IniFile in(file());
    QCOMPARE(in.readString(QStringLiteral("Zip"), QStringLiteral("ZipDir1"), QStringLiteral("DEF")),
             QStringLiteral("/a/"));
}

void TestIniFile::valuesRoundTrip_data()
{
    // Each row gives a value and the exact line the writer must produce for key V. Reading it back
    // must return the value unchanged.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("path") << "/home/anna/Daten/" << QByteArray("V=/home/anna/Daten/");
    QTest::newRow("empty") << "" << QByteArray("V=");
    QTest::newRow("blank inside") << "/home/a b/" << QByteArray("V=/home/a b/");
    // ';' and '=' inside a value are written as they are, since only a leading ';' makes a comment
    // and only the first '=' splits.
    QTest::newRow("semicolon and equals") << "a;b=c" << QByteArray("V=a;b=c");
    // A lone quote is no pair for the reader to remove, so it is not quoted.
    QTest::newRow("one quote") << "\"x" << QByteArray("V=\"x");
    QTest::newRow("umlauts") << QString::fromUtf8("/home/j\xc3\xbcrgen/")
                             << QByteArray("V=/home/j\xc3\xbcrgen/");
    // A path from another system keeps its bytes, however the program shows it.
    QTest::newRow("Latin-1 byte") << pathFromBytes("/d/K\xe4se/") << QByteArray("V=/d/K\xe4se/");
    // The written line holds the given bytes themselves, not a UTF-8 encoding of the characters
    // the program shows for them.
    QTest::newRow("cut sequence") << pathFromBytes("/d/\xe2\x82/") << QByteArray("V=/d/\xe2\x82/");
    // Values the reader would trim or unquote are quoted so that they come back unchanged.
    QTest::newRow("trailing blank") << "/x " << QByteArray("V=\"/x \"");
    QTest::newRow("leading blank") << " /x" << QByteArray("V=\" /x\"");
    // A value with its own outer quotes gets one more pair, and reading removes only that added
    // pair.
    QTest::newRow("quoted value") << "\"q\"" << QByteArray("V=\"\"q\"\"");
    QTest::newRow("single quoted") << "'q'" << QByteArray("V=\"'q'\"");
}

void TestIniFile::valuesRoundTrip()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, line);
    // The file starts absent, so after commit it must hold exactly the header and the one line. A
    // second IniFile then reads from disk rather than from the writer's state.
    IniFile out(file());
    QVERIFY(out.writeString(QStringLiteral("Zip"), QStringLiteral("V"), value));
    QVERIFY(out.commit());
    QCOMPARE(contents(file()), "[Zip]\n" + line + "\n");
    IniFile in(file());
    QCOMPARE(in.readString(QStringLiteral("Zip"), QStringLiteral("V"), QStringLiteral("DEF")), value);
}

void TestIniFile::fileNameNotUtf8()
{
    // The file name carries a byte that is not valid UTF-8. ::access on the raw bytes proves the
    // file was created under exactly those bytes.
    const QByteArray bytes = m_dir.path().toUtf8() + "/Profil \xe4.ini";
    IniFile out(pathFromBytes(bytes));
    QVERIFY(out.writeString(QStringLiteral("Zip"), QStringLiteral("V"), QStringLiteral("1")));
    QVERIFY(out.commit());
    QCOMPARE(::access(bytes.constData(), R_OK), 0);
    QCOMPARE(IniFile(pathFromBytes(bytes)).readString(QStringLiteral("Zip"), QStringLiteral("V"), QString()),
             QStringLiteral("1"));
    ::unlink(bytes.constData()); // which QTemporaryDir could not remove
}

void TestIniFile::nothingReachesDiskBeforeCommit()
{
    put(file(), "[Zip]\nTop=1\n");
    // Writes are kept in the object until commit: a read already sees 2, but the file still holds
    // the old bytes. No commit is made here.
    IniFile ini(file());
    QVERIFY(ini.writeInteger(QStringLiteral("Zip"), QStringLiteral("Top"), 2));
    QCOMPARE(ini.readInteger(QStringLiteral("Zip"), QStringLiteral("Top"), 0), 2);
    QCOMPARE(contents(file()), QByteArray("[Zip]\nTop=1\n"));
}

void TestIniFile::unsafeTextIsRefused()
{
    put(file(), "[Zip]\nTop=1\n");
    IniFile ini(file());
    const QString zip = QStringLiteral("Zip");
    // Each refused write returns false. The value cases are a value holding LF (which would start
    // a new section) and a lone CR; the key cases are a key with '=', a key starting with ';', and
    // an empty key. The last is a section name holding ']'.
    QVERIFY(!ini.writeString(zip, QStringLiteral("ZipDir1"), QStringLiteral("/a\n[Evil]\nX=1")));
    QVERIFY(!ini.writeString(zip, QStringLiteral("ZipDir1"), QStringLiteral("/a\r")));
    QVERIFY(!ini.writeString(zip, QStringLiteral("A=B"), QStringLiteral("1")));
    QVERIFY(!ini.writeString(zip, QStringLiteral(";A"), QStringLiteral("1")));
    QVERIFY(!ini.writeString(zip, QString(), QStringLiteral("1")));
    QVERIFY(!ini.writeString(QStringLiteral("Z]ip"), QStringLiteral("A"), QStringLiteral("1")));
    // After only refused writes, commit still succeeds and the file's bytes are unchanged, so a
    // refused write leaves nothing queued.
    QVERIFY(ini.commit());
    QCOMPARE(contents(file()), QByteArray("[Zip]\nTop=1\n"));
}

void TestIniFile::failedCommitKeepsOldFile()
{
    // Old file, then a commit that runs out of room half-way: the old bytes must survive.
    const QByteArray before = "[Other]\r\nA=1\r\n[Zip]\r\nTop=1\r\n";
    put(file(), before);
    IniFile ini(file());
    QVERIFY(ini.writeString(QStringLiteral("Zip"), QStringLiteral("ZipDir1"), QString(5000, u'x')));
    // This starts as true so that the check below passes only if commit really returned false.
    bool committed = true;
    {
        // The limit is scoped to the commit alone. The 5000-character value cannot fit in 1024
        // bytes.
        FileSizeLimit limit(1024);
        committed = ini.commit();
    }
    QVERIFY(!committed);
    // The old CR LF bytes are still there, so the file was not rewritten. The listing, hidden
    // files included, shows no temporary file left behind.
    QCOMPARE(contents(file()), before);
    QCOMPARE(m_dir.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("sicherung.ini")});
}

void TestIniFile::unwritableFolderWritesNothing()
{
    // As root no folder refuses a write; a path below a regular file can never be created.
    QString path;
    if (::geteuid() == 0) {
        put(m_dir.filePath(QStringLiteral("plain")), "x");
        path = m_dir.filePath(QStringLiteral("plain/sicherung.ini"));
    } else {
        // For a normal user, the folder becomes read and execute only, so the existing file can be
        // read but nothing can be created beside it.
        QVERIFY(m_dir.mkdir(QStringLiteral("ro")));
        path = m_dir.filePath(QStringLiteral("ro/sicherung.ini"));
        put(path, "[Zip]\nTop=1\n");
        QVERIFY(
            QFile::setPermissions(m_dir.filePath(QStringLiteral("ro")), QFile::ReadOwner | QFile::ExeOwner));
    }
    // These bytes are taken before the IniFile exists, to compare after the failed commit.
    const QByteArray before = contents(path);
    IniFile ini(path);
    QVERIFY(ini.writeInteger(QStringLiteral("Zip"), QStringLiteral("Top"), 2));
    QVERIFY(!ini.commit());
    QCOMPARE(contents(path), before);
    // Write permission is given back so QTemporaryDir can remove the folder. In the root branch no
    // "ro" folder was made.
    QFile::setPermissions(m_dir.filePath(QStringLiteral("ro")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestIniFile::unreadableFileIsNotReplaced()
{
    // A settings "file" that cannot be read must not be replaced by one that holds only our keys.
    QVERIFY(m_dir.mkdir(QStringLiteral("sicherung.ini")));
    IniFile ini(file());
    // A directory stands at the settings path, so reading finds nothing and returns the default.
    // The write is still accepted and only commit refuses.
    QCOMPARE(ini.readInteger(QStringLiteral("Zip"), QStringLiteral("Top"), 200), 200);
    QVERIFY(ini.writeInteger(QStringLiteral("Zip"), QStringLiteral("Top"), 2));
    QVERIFY(!ini.commit());
    QVERIFY(QFileInfo(file()).isDir());
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_IniFile.moc"
