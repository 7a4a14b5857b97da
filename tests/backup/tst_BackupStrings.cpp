// The pure parts of the backup run: date text, option fragments, destination folders, archive names, the
// command strings with their quoting, and the result lines.
#include "MyTools/PathBytes.h"
#include "backup/ArchiveStep.h"
#include "backup/CopyStep.h"
#include "backup/DosOutput.h"
#include "backup/Exclusions.h"
#include "backup/Quoting.h"
#include "backup/RunValues.h"
#include "common/CommandLine.h"
#include "common/FakeCommandCapture.h"
#include "common/FakeFileSystem.h"
#include "common/FakeProgramRunner.h"
#include "common/SplitArgs.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// autoHide is always false here, and notExistDel defaults to false.
RunFragments makeFragments(bool subDirs, bool notOlder, bool notExistDel = false)
{
    return deriveFragments(subDirs, notOlder, notExistDel, false);
}

} // namespace

class TestBackupStrings : public QObject {
    Q_OBJECT

private slots:
    // Without insert the text is year, month and day. With insert it is month and two-digit year,
    // so every day of a month yields the same text and thus the same archive name.
    void dateText_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("insertZip");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1 May 2021") << QDate(2021, 5, 1) << false << "20210501";
        QTest::newRow("1 May 2021, insert") << QDate(2021, 5, 1) << true << "0521";
        QTest::newRow("December 2021, insert, first") << QDate(2021, 12, 1) << true << "1221";
        QTest::newRow("December 2021, insert, last") << QDate(2021, 12, 31) << true << "1221";
        QTest::newRow("year 2000, insert") << QDate(2000, 1, 9) << true << "0100";
        QTest::newRow("single digits padded") << QDate(2009, 1, 9) << false << "20090109";
    }
    void dateText()
    {
        QFETCH(QDate, date);
        QFETCH(bool, insertZip);
        QFETCH(QString, expected);
        QCOMPARE(::dateText(date, insertZip), expected);
    }

    // subDirs on clears "/LEV:1" and sets "-r". notOlder sets "/XO" and "-u". notExistDel appends
    // " -as" to the archive fragment, which is where "-u  -as " gets its double blank. Each
    // fragment that is not empty ends in a blank, so fragments can be joined directly.
    void fragments_data()
    {
        QTest::addColumn<bool>("subDirs");
        QTest::addColumn<bool>("notOlder");
        QTest::addColumn<bool>("notExistDel");
        QTest::addColumn<bool>("autoHide");
        QTest::addColumn<QStringList>("expected"); // copysdirs, sdirs, NO, NOzip
        QTest::newRow("none") << false << false << false << false << QStringList{"/LEV:1 ", "", "", ""};
        QTest::newRow("subdirs") << true << false << false << false << QStringList{"", "-r ", "", ""};
        QTest::newRow("newer") << false << true << false << false
                               << QStringList{"/LEV:1 ", "", "/XO ", "-u "};
        QTest::newRow("delete") << false << false << true << false << QStringList{"/LEV:1 ", "", "", " -as "};
        QTest::newRow("newer and delete")
            << true << true << true << true << QStringList{"", "-r ", "/XO ", "-u  -as "};
    }
    void fragments()
    {
        QFETCH(bool, subDirs);
        QFETCH(bool, notOlder);
        QFETCH(bool, notExistDel);
        QFETCH(bool, autoHide);
        QFETCH(QStringList, expected);
        const RunFragments f = deriveFragments(subDirs, notOlder, notExistDel, autoHide);
        QCOMPARE((QStringList{f.copysdirs, f.sdirs, f.NO, f.NOzip}), expected);
        QCOMPARE(f.mini, autoHide);
    }

    // The destination is the target plus the source's last segment. "." and ".." are resolved
    // first, so "/home/anna/.." yields "home" and stays inside the target. Doubled and trailing
    // separators are dropped, and a root source gets a fixed folder name.
    void destination_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("sourcePath");
        QTest::addColumn<QString>("destination");
        QTest::newRow("plain") << "/backup/"
                               << "/home/anna/Docs/"
                               << "/home/anna/Docs"
                               << "/backup/Docs";
        QTest::newRow("target is the root") << "/"
                                            << "/home/anna/Docs/"
                                            << "/home/anna/Docs"
                                            << "/Docs";
        QTest::newRow("source is the root") << "/backup/"
                                            << "/"
                                            << "/"
                                            << "/backup/Wurzel";
        QTest::newRow("blank in segment") << "/backup/"
                                          << "/x/My Docs/"
                                          << "/x/My Docs"
                                          << "/backup/My Docs";
        QTest::newRow("doubled separator") << "/backup/"
                                           << "/x/Docs//"
                                           << "/x/Docs"
                                           << "/backup/Docs";
        QTest::newRow("parent segment stays inside") << "/backup/"
                                                     << "/home/anna/../"
                                                     << "/home/anna/.."
                                                     << "/backup/home";
        QTest::newRow("dot segment") << "/backup/"
                                     << "/home/./"
                                     << "/home/."
                                     << "/backup/home";
    }
    void destination()
    {
        QFETCH(QString, target);
        QFETCH(QString, source);
        QFETCH(QString, sourcePath);
        QFETCH(QString, destination);
        QCOMPARE(copystep::sourcePath(source), sourcePath);
        QCOMPARE(copystep::destinationFolder(target, source), destination);
        // zieldir is the destination from its last '/' on: "/backup/Docs" gives "/Docs".
        QCOMPARE(copystep::zieldir(source), destination.mid(destination.lastIndexOf('/')));
    }

    // The head ends in a blank and the tail starts with one, so with no fragments the two are
    // joined by two blanks. Paths without blanks stay unquoted.
    void copyWorkstring_data()
    {
        QTest::addColumn<bool>("subDirs");
        QTest::addColumn<bool>("notOlder");
        QTest::addColumn<QString>("expected");
        const QString head = "/c robocopy /home/anna/Docs /backup/Docs /S /ZB ";
        const QString tail = " /TEE /NP /NFL /COPY:DAT /LOG:/opt/sich/RoboCopy.dat";
        QTest::newRow("subdirs") << true << false << head + tail;
        QTest::newRow("subdirs, newer") << true << true << head + "/XO " + tail;
        QTest::newRow("one level") << false << false << head + "/LEV:1 " + tail;
        QTest::newRow("one level, newer") << false << true << head + "/LEV:1 /XO " + tail;
    }
    void copyWorkstring()
    {
        QFETCH(bool, subDirs);
        QFETCH(bool, notOlder);
        QFETCH(QString, expected);
        QCOMPARE(copystep::workstring("/home/anna/Docs", "/backup/Docs", makeFragments(subDirs, notOlder),
                                      "/opt/sich/"),
                 expected);
    }

    // Each row must split back into exactly the given paths. None of blanks, quotes, switch-like
    // text, shell characters, tabs, a trailing backslash or bytes that are not UTF-8 may split an
    // argument or add one.
    void copyWorkstringQuoting_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("progdir");
        QTest::newRow("blanks") << "/home/anna/My Docs"
                                << "/back up/My Docs"
                                << "/opt/mein prog/";
        QTest::newRow("quote and switch-like") << "/x/a\"; -as -r \""
                                               << "/b/a\"; -as -r \""
                                               << "/p/";
        QTest::newRow("shell characters") << "/x/a & rm -rf x"
                                          << "/b/a & rm -rf x"
                                          << "/p/";
        QTest::newRow("tab and backslash at the end") << "/x/a\tb\\"
                                                      << "/b/a\tb\\"
                                                      << "/p q\\/";
        QTest::newRow("not UTF-8") << pathFromBytes("/x/K\xe4se \xff") << pathFromBytes("/b/K\xe4se \xff")
                                   << pathFromBytes("/p\xe9/");
    }
    void copyWorkstringQuoting()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(QString, progdir);
        const QStringList args =
            splitArgs(copystep::workstring(source, destination, makeFragments(false, true), progdir));
        const QStringList expected{"/c",
                                   "robocopy",
                                   source,
                                   destination,
                                   "/S",
                                   "/ZB",
                                   "/LEV:1",
                                   "/XO",
                                   "/TEE",
                                   "/NP",
                                   "/NFL",
                                   "/COPY:DAT",
                                   "/LOG:" + progdir + "RoboCopy.dat"};
        QCOMPARE(args, expected);
    }

    // Segments are joined with "~" and a "~" is appended, and the root yields an empty text. The
    // result is cut at 100 characters: 60 a's, "~" and 39 b's make 100.
    void copyfn_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        QTest::newRow("home") << "/home/anna/Docs/"
                              << "home~anna~Docs~";
        QTest::newRow("root") << "/"
                              << "";
        QTest::newRow("blank") << "/a b/c/"
                               << "a b~c~";
        const QString longSource = "/" + QString(60, 'a') + "/" + QString(60, 'b') + "/";
        QTest::newRow("cut at 100") << longSource << QString(60, 'a') + "~" + QString(39, 'b');
        QTest::newRow("exactly 100 kept") << "/" + QString(99, 'x') + "/" << QString(99, 'x') + "~";
        // a character outside the BMP that would be cut in half is dropped whole
        const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");
        // The 99 x's plus the two-unit pair would end at position 101, so the pair is dropped and
        // so is the "~".
        QTest::newRow("surrogate pair at the cut") << "/" + QString(99, 'x') + clef + "/" << QString(99, 'x');
        // a byte that is not UTF-8 is one character of the name, never cut in two
        QTest::newRow("not UTF-8") << pathFromBytes("/d/K\xe4se/") << pathFromBytes("d~K\xe4se~");
        // The first foreign byte becomes character 100 and is kept. The second byte and the "~"
        // fall past the cut.
        QTest::newRow("not UTF-8 at the cut") << pathFromBytes("/" + QByteArray(99, 'x') + "\xe4\xe5/")
                                              << pathFromBytes(QByteArray(99, 'x') + "\xe4");
    }
    void copyfn()
    {
        QFETCH(QString, source);
        QFETCH(QString, expected);
        QCOMPARE(archivestep::copyfn(source), expected);
    }

    // The archive path is target, copyfn text, name text, date text and ".zip". A subfolder
    // archive inserts the folder name and "~" after the copyfn text.
    void archivePaths()
    {
        const QString fn = archivestep::copyfn("/home/anna/Docs/");
        QCOMPARE(archivestep::archivePath("/backup/", fn, "Backup", "20210501"),
                 "/backup/home~anna~Docs~Backup20210501.zip");
        QCOMPARE(archivestep::archivePath("/backup/", fn, "", "20210501"),
                 "/backup/home~anna~Docs~20210501.zip");
        QCOMPARE(archivestep::subdirArchivePath("/backup/", fn, "Sub", "Backup", "1221"),
                 "/backup/home~anna~Docs~Sub~Backup1221.zip");
        QCOMPARE(archivestep::subdirArchivePath("/backup/", fn, ".hidden", "", "1221"),
                 "/backup/home~anna~Docs~.hidden~1221.zip");
    }

    // A subfolder's name can be 255 bytes; the archive's file name must still fit the file system's 255 with
    // the archiver's ".tmp", stay the same run after run and differ between two subfolders.
    void longArchiveNames()
    {
        const QString fn = archivestep::copyfn("/home/anna/Docs/");
        // The limit is in bytes, so only the last path segment is measured, after conversion to
        // bytes.
        const auto fileName = [](const QString &path) {
            return pathToBytes(path.section(u'/', -1));
        };
        const QString umlauts(120, QChar(0xDC)); // "Ü" x 120: 240 bytes
        const QString a = archivestep::subdirArchivePath("/backup/", fn, umlauts + "A", "Backup", "1226");
        const QString b = archivestep::subdirArchivePath("/backup/", fn, umlauts + "B", "Backup", "1226");
        // 251 leaves room for ".tmp" within 255. The prefix (15 bytes), 106 Ü's (212), "~" (1),
        // eight hex digits and "~Backup1226.zip" (15) add up to 251.
        QCOMPARE(fileName(a).size(), 251);
        QVERIFY(a.startsWith("/backup/home~anna~Docs~" + QString(106, QChar(0xDC)) + "~"));
        // The eight hex digits differ between the A and B folders and repeat for the same name, as
        // the next two checks show.
        QVERIFY2(QRegularExpression("~[0-9a-f]{8}~Backup1226\\.zip$").match(a).hasMatch(), qPrintable(a));
        QVERIFY(a != b);
        QCOMPARE(archivestep::subdirArchivePath("/backup/", fn, umlauts + "A", "Backup", "1226"), a);

        // exactly as long as fits: kept whole; one byte more: cut
        const QString fits(251 - fileName("/home~anna~Docs~~B1.zip").size(), 'x');
        QCOMPARE(archivestep::subdirArchivePath("/b/", fn, fits, "B", "1"),
                 "/b/home~anna~Docs~" + fits + "~B1.zip");
        QCOMPARE(fileName(archivestep::subdirArchivePath("/b/", fn, fits + "y", "B", "1")).size(), 251);

        // a character of four bytes at the cut is dropped whole
        const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");
        QString clefs;
        for (int i = 0; i < 70; ++i) {
            clefs += clef;
        }
        // 70 four-byte characters make 280 bytes, so the cut must fall on a whole character.
        const QString cutClefs = archivestep::subdirArchivePath("/b/", fn, clefs, "B", "1");
        QVERIFY(fileName(cutClefs).size() <= 251);
        // A half pair would not survive the byte round trip unchanged and would show up as a
        // replacement character.
        QCOMPARE(pathFromBytes(pathToBytes(cutClefs)), cutClefs); // no half pair left
        QVERIFY(!cutClefs.contains(QChar(0xFFFD)));

        // a name text too long by itself is left for the archiver to refuse
        const QString longText(260, 'n');
        // Only the subfolder name is shortened; archivePath leaves a long name text whole.
        QCOMPARE(archivestep::archivePath("/b/", fn, longText, "1"),
                 "/b/home~anna~Docs~" + longText + "1.zip");
    }

    // The command is the executable, "u", the archive fragment, the subdirectory fragment, then
    // the archive and source+"*.*", both always in quotes. Blanks inside the fragments are passed
    // through as they are.
    void archiveCommand_data()
    {
        QTest::addColumn<bool>("notOlder");
        QTest::addColumn<bool>("notExistDel");
        QTest::addColumn<bool>("subDirs");
        QTest::addColumn<QString>("expected");
        const QString tail = "\"/backup/a~Backup20210501.zip\" \"/a/*.*\"";
        QTest::newRow("plain") << false << false << false << "/p/WinRar.exe u " + tail;
        QTest::newRow("recursive") << false << false << true << "/p/WinRar.exe u -r " + tail;
        QTest::newRow("newer") << true << false << false << "/p/WinRar.exe u -u " + tail;
        QTest::newRow("newer, recursive") << true << false << true << "/p/WinRar.exe u -u -r " + tail;
        QTest::newRow("delete") << false << true << false << "/p/WinRar.exe u  -as " + tail;
        QTest::newRow("delete, recursive") << false << true << true << "/p/WinRar.exe u  -as -r " + tail;
        QTest::newRow("newer, delete") << true << true << false << "/p/WinRar.exe u -u  -as " + tail;
        QTest::newRow("all") << true << true << true << "/p/WinRar.exe u -u  -as -r " + tail;
    }
    void archiveCommand()
    {
        QFETCH(bool, notOlder);
        QFETCH(bool, notExistDel);
        QFETCH(bool, subDirs);
        QFETCH(QString, expected);
        const RunFragments f = makeFragments(subDirs, notOlder, notExistDel);
        QCOMPARE(archivestep::archiveCommand("/p/", f.NOzip, f.sdirs, "/backup/a~Backup20210501.zip", "/a/"),
                 expected);
    }

    // Each row must split into the executable, the four switches, the archive and the source
    // pattern, nothing more.
    void archiveCommandQuoting_data()
    {
        QTest::addColumn<QString>("progdir");
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("source");
        QTest::newRow("blanks") << "/opt/mein prog/"
                                << "/back up/a b~Backup.zip"
                                << "/a b/";
        QTest::newRow("quotes") << "/p/"
                                << "/b/x\"; -as -r \"~.zip"
                                << "/x\"; -as -r \"/";
        // A backslash just before a closing quote would escape it unless it is doubled.
        QTest::newRow("backslash before the closing quote") << "/p\\/"
                                                            << "/b/x\\"
                                                            << "/y\\/";
        QTest::newRow("backslashes and a quote") << "/p/"
                                                 << "/b/x\\\"y.zip"
                                                 << "/s\\\\\"/";
        QTest::newRow("not UTF-8") << pathFromBytes("/p\xe9/") << pathFromBytes("/b/d~K\xe4se~Backup.zip")
                                   << pathFromBytes("/d/K\xe4se \"x\"/");
    }
    void archiveCommandQuoting()
    {
        QFETCH(QString, progdir);
        QFETCH(QString, archive);
        QFETCH(QString, source);
        const QStringList args =
            splitArgs(archivestep::archiveCommand(progdir, "-u  -as ", "-r ", archive, source));
        const QStringList expected{progdir + "WinRar.exe", "u", "-u", "-as", "-r", archive, source + "*.*"};
        QCOMPARE(args, expected);
    }

    // Only backslashes that run up to the closing quote are doubled; inner ones stay single. An
    // empty argument becomes two quotes, so it still splits into one empty argument.
    void alwaysQuoted_data()
    {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "/a/b.zip"
                               << "\"/a/b.zip\"";
        QTest::newRow("trailing backslash") << "/a\\"
                                            << "\"/a\\\\\"";
        QTest::newRow("inner backslash") << "/a\\b"
                                         << "\"/a\\b\"";
        QTest::newRow("empty") << ""
                               << "\"\"";
    }
    void alwaysQuoted()
    {
        QFETCH(QString, arg);
        QFETCH(QString, expected);
        QCOMPARE(::alwaysQuoted(arg), expected);
        QCOMPARE(splitArgs(::alwaysQuoted(arg)), QStringList{arg});
    }

    // Statuses 0 to 7 are OK, and 8 and above are failures with the status appended. 127 means not
    // found. -1 from a started program means the wait ended because the program is quitting. When
    // nothing started, no suffix is added.
    void copyResultLine_data()
    {
        QTest::addColumn<bool>("started");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("status 0") << true << 0 << "Copy2 \"/home/anna/Docs/\" OK.";
        QTest::newRow("status 3 copied and extra") << true << 3 << "Copy2 \"/home/anna/Docs/\" OK.";
        QTest::newRow("status 7") << true << 7 << "Copy2 \"/home/anna/Docs/\" OK.";
        QTest::newRow("status 8") << true << 8 << "Copy2 -> Fehler beim kopieren ! (robocopy Status 8)";
        QTest::newRow("status 16") << true << 16 << "Copy2 -> Fehler beim kopieren ! (robocopy Status 16)";
        QTest::newRow("killed") << true << 143 << "Copy2 -> Fehler beim kopieren ! (robocopy Status 143)";
        QTest::newRow("no robocopy")
            << true << 127 << "Copy2 -> Fehler beim kopieren ! (robocopy nicht gefunden, Status 127)";
        QTest::newRow("wait ended on quit")
            << true << -1 << "Copy2 -> Fehler beim kopieren ! (robocopy abgebrochen, Programm wird beendet)";
        QTest::newRow("not started") << false << -1 << "Copy2 -> Fehler beim kopieren !";
    }
    void copyResultLine()
    {
        QFETCH(bool, started);
        QFETCH(int, status);
        QFETCH(QString, expected);
        QCOMPARE(copystep::resultLine(2, "/home/anna/Docs/", programResult(started, status)), expected);
    }

    // 0 is OK. 1 and 10 are warnings with their own texts. 2, 3 and 255 fail, 3 with its own text.
    // 127 means the archiver is missing, and a Cmd.exe that never started gets NotStarted.
    void archiverResultLine_data()
    {
        QTest::addColumn<bool>("started");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("expected");
        const QString label = "ZIP1 \"/a/\"";
        QTest::newRow("0") << true << 0 << int(DosVerdict::Ok) << label + " OK.";
        QTest::newRow("1") << true << 1 << int(DosVerdict::Warning)
                           << label + " Warnung: WinRAR Status 1, nicht alle Dateien wurden gepackt oder "
                                      "beschädigte Einträge gefunden (siehe Meldungen oben).";
        QTest::newRow("10") << true << 10 << int(DosVerdict::Warning)
                            << label +
                                   " Warnung: WinRAR Status 10, keine Dateien gefunden, Archiv unverändert.";
        QTest::newRow("2") << true << 2 << int(DosVerdict::Failed)
                           << label + " -> Fehler beim Packen ! (WinRAR Status 2)";
        QTest::newRow("3 damaged") << true << 3 << int(DosVerdict::Failed)
                                   << label + " -> Fehler beim Packen ! (WinRAR Status 3, Archiv fehlerhaft, "
                                              "das bisherige Archiv bleibt unverändert)";
        QTest::newRow("255") << true << 255 << int(DosVerdict::Failed)
                             << label + " -> Fehler beim Packen ! (WinRAR Status 255)";
        QTest::newRow("127") << true << 127 << int(DosVerdict::Failed)
                             << label + " -> Fehler beim Packen ! (WinRar.exe nicht gefunden, Status 127)";
        QTest::newRow("not started")
            << false << -1 << int(DosVerdict::NotStarted)
            << label + " -> Fehler beim Packen ! (Cmd.exe konnte nicht gestartet werden)";
    }
    void archiverResultLine()
    {
        QFETCH(bool, started);
        QFETCH(int, status);
        QFETCH(int, verdict);
        QFETCH(QString, expected);
        const CaptureResult result = captureResult(started, status);
        QCOMPARE(int(archiverVerdict(result)), verdict);
        QCOMPARE(::archiverResultLine("ZIP1 \"/a/\"", result), expected);
    }

    // No action and copy-only give just the folder line. Both zip actions add the archive line
    // built from target, name and ".zip".
    void confirmationLines_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("expected");
        const QString copyDir = "CopyDir /backup/ OK.";
        const QString zipFile = "Zip File /backup/Backup.zip OK.";
        QTest::newRow("none") << -1 << QStringList{copyDir};
        QTest::newRow("copy only") << 0 << QStringList{copyDir};
        QTest::newRow("zip only") << 1 << QStringList{copyDir, zipFile};
        QTest::newRow("copy and zip") << 2 << QStringList{copyDir, zipFile};
    }
    void confirmationLines()
    {
        QFETCH(int, action);
        QFETCH(QStringList, expected);
        QCOMPARE(::confirmationLines("/backup/", toAction(action), "Backup"), expected);
    }

    // The targets are resolved against "." and "..", and a trailing separator is dropped. One
    // counts as inside only past a segment boundary of the source and never when it is the source
    // itself. A target named twice is listed once, and the empty file system shows that a target
    // need not exist yet.
    void targetsInsideASource_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("targets"); // target 1, target 2
        QTest::addColumn<QStringList>("inside");
        QTest::newRow("target 1 in the source") << "/home/anna/" << QStringList{"/home/anna/Sicherung/", ""}
                                                << QStringList{"/home/anna/Sicherung"};
        QTest::newRow("both, target 2 not made yet")
            << "/home/anna/" << QStringList{"/home/anna/S/", "/home/anna/tief/Kopie"}
            << QStringList{"/home/anna/S", "/home/anna/tief/Kopie"};
        QTest::newRow("a name that only begins alike")
            << "/home/anna/" << QStringList{"/home/annabell/S/", ""} << QStringList{};
        QTest::newRow("the source itself is no inside")
            << "/home/anna/" << QStringList{"/home/anna/", ""} << QStringList{};
        QTest::newRow("target above the source")
            << "/home/anna/Docs/" << QStringList{"/home/anna/", ""} << QStringList{};
        QTest::newRow("everything is in the root")
            << "/" << QStringList{"/backup/", "/mnt/zwei"} << QStringList{"/backup", "/mnt/zwei"};
        QTest::newRow("dots folded") << "/home/anna/./Docs/../" << QStringList{"/home/anna/Docs/../S", ""}
                                     << QStringList{"/home/anna/S"};
        QTest::newRow("one target in both fields")
            << "/d/" << QStringList{"/d/S/", "/d/S"} << QStringList{"/d/S"};
    }
    void targetsInsideASource()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, targets);
        QFETCH(QStringList, inside);
        FakeFileSystem fs;
        QCOMPARE(exclusions::targetsInside(fs, source, targets).targets, inside);
    }

    void exclusionSwitches()
    {
        const QStringList targets{"/home/anna/Sicherung", "/home/anna/mit Blank"};
        // No targets give no switch at all.
        QCOMPARE(exclusions::copySwitch({}), "");
        QCOMPARE(exclusions::archiveSwitches({}), "");
        // Only the path with a blank is quoted.
        QCOMPARE(exclusions::copySwitch(targets), " /XD /home/anna/Sicherung \"/home/anna/mit Blank\"");
        // The exclusion switches go in as one extra argument and come out after the subdirectory
        // fragment and before the archive.
        const QString command =
            archivestep::archiveCommand("/p/", "", "-r ", "/home/anna/Sicherung/a.zip", "/home/anna/",
                                        exclusions::archiveSwitches(targets));
        QCOMPARE(splitArgs(command),
                 (QStringList{"/p/WinRar.exe", "u", "-r", "-x/home/anna/Sicherung", "-x/home/anna/mit Blank",
                              "/home/anna/Sicherung/a.zip", "/home/anna/*.*"}));
        // The fields are the source folder, the targets inside it, and two empty lists; the texts
        // list is filled below.
        exclusions::Excluded excluded{"/home/anna", {"/home/anna/Sicherung", "/home/anna/a/b/Kopie"}, {}, {}};
        // Only a target lying directly under the source folder counts as that subfolder.
        QVERIFY(exclusions::subfolderIsTarget(excluded, "Sicherung"));
        QVERIFY(!exclusions::subfolderIsTarget(excluded, "a"));
        QCOMPARE(exclusions::targetsInsideSubfolder(excluded, "a"), QStringList{"/home/anna/a/b/Kopie"});
        // A subfolder that is itself a target reports no targets inside it.
        QCOMPARE(exclusions::targetsInsideSubfolder(excluded, "Sicherung"), QStringList{});
        excluded.texts = QStringList{"/home/anna/Sicherung/"};
        QCOMPARE(
            exclusions::insideLine(1, "/home/anna/", excluded),
            "Verzeichnis 1 \"/home/anna/\" enthält das Ziel \"/home/anna/Sicherung/\"; es wird nicht mitgesichert.");
        excluded.texts << "/home/anna/a/b/Kopie";
        // Two texts switch the line to its plural wording and join them with "und".
        QCOMPARE(exclusions::insideLine(2, "/home/anna/", excluded),
                 "Verzeichnis 2 \"/home/anna/\" enthält die Ziele \"/home/anna/Sicherung/\" und "
                 "\"/home/anna/a/b/Kopie\"; sie werden nicht mitgesichert.");
    }

    // The log line and the message word the same refusal differently. The message's advice for
    // directory 1 differs from that for the other directories.
    void existingArchiveTexts()
    {
        const QString archive = "/backup/a~Backup20210501.zip";
        QCOMPARE(archivestep::existsLogLine(1, archive),
                 "Zip1 -> /backup/a~Backup20210501.Zip existiert schon !");
        QCOMPARE(
            archivestep::existsMessage(1, archive),
            "Sicherung /backup/a~Backup20210501.zip existiert schon ! Anderen Dateiname oder Ziel wählen !");
        QCOMPARE(archivestep::existsMessage(3, archive), "Sicherung /backup/a~Backup20210501.zip existiert "
                                                         "schon ! Anderer Dateiname oder Ziel oder Insert !");
    }
};

// Same test entry point as in the steps tests: a main without a GUI.
QTEST_GUILESS_MAIN(TestBackupStrings)
#include "tst_BackupStrings.moc"
