// sicherung --run end to end: the real program, its companion programs and real trees in a temporary folder.
#include "E2eSupport.h"
#include "common/FakeNotificationService.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

using e2e::run;

// Each test starts from init with a fresh temporary folder. That folder holds prog/ with the
// copied programs and src/Docs with three files. profil.ini is written beside them, and each test
// makes its target folders (ziel1, ziel2, …) as it needs them.
class TestHeadlessRun : public QObject {
    Q_OBJECT

private slots:
    void init();
    void successfulRunBacksUpAndReports();
    void progressLineOnATerminalOnly();
    void failedStepGivesStatusOne();
    void twoSourcesOfOneNameWarnOfFilesInBoth();
    void homeFolderInTheFields_data();
    void homeFolderInTheFields();
    void emptySourceWarnsAndKeepsTheCopy();
    void subfolderWithALongNameIsArchived();
    void folderThatIsAFileInTheCopyWarns();
    void oneStreamKeepsTheOrder();
    void damagedEntryIsRepairedOnTheNextRun();
    void longLogReachesOutputAndCopylogWhole();
    void failedPreCheckGivesStatusTwo();
    void settingsFileMissingOrUnreadableIsNamed();
    void backupDiskNotMountedIsNotFilled();
    void helpVersionAndNoDisplay();
    void wrongCommandLineGivesStatus64_data();
    void wrongCommandLineGivesStatus64();
    void secondRunIsRefusedUntilTheFirstDies();
    void windowUsesTheNamedSettingsFile();
    void installedCopyWritesOnlyIntoTheUsersFolders();
    void failureIsToldToTheDesktop();
    void stalledCopierIsToldToTheDesktop();
    void withoutDesktopOnlyTheStatusTells_data();
    void withoutDesktopOnlyTheStatusTells();

private:
    // Every path a test uses lies below the current temporary folder; rel is joined with one
    // slash.
    QString path(const QString &rel) const { return m_dir->path() + QLatin1Char('/') + rel; }
    void makeSource();
    void writeSettings(const QStringList &lines);
    // The program runs from prog/, so it keeps Copylog.txt, RoboCopy.dat and its tools there, as
    // the tests below read them.
    QString sicherung() const { return path(QStringLiteral("prog/sicherung")); }
    QString settings() const { return path(QStringLiteral("profil.ini")); }

    // Replaced in each init, which destroys the previous QTemporaryDir and with it the previous
    // test's folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Called by QTest before every test function, so no test sees another's targets, logs or lock.
void TestHeadlessRun::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Only sicherung and robocopy: Cmd.exe and WinRar.exe must come from the program's own resources.
    QVERIFY(e2e::copyPrograms(path(QStringLiteral("prog")),
                              {QStringLiteral("sicherung"), QStringLiteral("robocopy")}));
    makeSource();
}

void TestHeadlessRun::makeSource()
{
    // A plain name, a name with an umlaut, spaces and an ampersand, and a subfolder with a space.
    // Together the three files hold 6 + 20 + 5000 = 5026 bytes, which the progress line shows as
    // 4,9 KB.
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Docs/brief.txt")), "Hallo\n"));
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Docs/Über uns & mehr.txt")), "Umlaute und Zeichen\n"));
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Docs/Jahr 2026/Rechnung.txt")), QByteArray(5000, 'r')));
}

// Always writes one [Zip] section, with the lines joined by LF, a final LF and UTF-8 encoding, and
// replaces any earlier profil.ini.
void TestHeadlessRun::writeSettings(const QStringList &lines)
{
    QFile file(settings());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(("[Zip]\n" + lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

void TestHeadlessRun::successfulRunBacksUpAndReports()
{
    // Action=2 gives both a copy and an archive (the Copy1 and ZIP1 lines below), with a second
    // target that should end up equal to the first.
    writeSettings({QStringLiteral("ZipDir1=") + path(QStringLiteral("src/Docs")), QStringLiteral("Action=2"),
                   QStringLiteral("Insert=0"), QStringLiteral("ZipJeSubDir=0"),
                   QStringLiteral("TargetDir=") + path(QStringLiteral("ziel1")),
                   QStringLiteral("TargetDir2=") + path(QStringLiteral("ziel2")),
                   QStringLiteral("ChkReg=1")});
    QDir().mkpath(path(QStringLiteral("ziel1")));
    QDir().mkpath(path(QStringLiteral("ziel2")));
    // The settings are read before the run so their bytes can be compared afterwards; a headless
    // run must not write them back.
    QFile settingsFile(settings());
    QVERIFY(settingsFile.open(QIODevice::ReadOnly));
    const QByteArray settingsBefore = settingsFile.readAll();
    settingsFile.close();

    const auto r = run(sicherung(), {QStringLiteral("--run"), QStringLiteral("--settings"), settings()});
    QVERIFY2(r.exitCode == 0, r.out + r.err);

    // The log quotes each source with a trailing slash, although ZipDir1 was written without one.
    const QString source = path(QStringLiteral("src/Docs/"));
    const QStringList log = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(log.contains(QStringLiteral("Copy1 \"%1\" OK.").arg(source)), r.out);
    QVERIFY2(log.contains(QStringLiteral("ZIP1 \"%1\" OK.").arg(source)), r.out);
    QVERIFY2(log.contains(QStringLiteral("Copy %1 -> %2 OK.")
                              .arg(path(QStringLiteral("ziel1/")), path(QStringLiteral("ziel2")))),
             r.out);
    // Copylog.txt next to the program holds exactly the lines printed on standard output, in the
    // same order.
    QCOMPARE(e2e::fileLines(path(QStringLiteral("prog/Copylog.txt"))), log);

    QString report;
    // The copy lands in a folder named after the source's last component, ziel1/Docs.
    QVERIFY2(e2e::sameTree(path(QStringLiteral("src/Docs")), path(QStringLiteral("ziel1/Docs")), &report),
             qPrintable(report));
    // The archive name is the source path without its leading slash, with each '/' turned into '~'
    // and the result cut to 100 characters, followed by "Backup", today's date as yyyyMMdd and
    // ".zip". For example, "/t/src/Docs/" becomes "t~src~Docs~Backup" plus the date plus ".zip".
    const QString name = source.mid(1).replace(QLatin1Char('/'), QLatin1Char('~')).left(100) +
                         QStringLiteral("Backup") +
                         QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".zip");
    const QString archive = path(QStringLiteral("ziel1/")) + name;
    QVERIFY2(QFileInfo::exists(archive),
             qPrintable(QDir(path(QStringLiteral("ziel1"))).entryList().join(' ')));
    // The archive is checked by two outside readers: unzip's CRC test, and python3's list of entry
    // names.
    QVERIFY2(e2e::unzipTestOk(archive, &report), qPrintable(report));
    const QStringList expected{QStringLiteral("Jahr 2026/"), QStringLiteral("Jahr 2026/Rechnung.txt"),
                               QStringLiteral("brief.txt"), QStringLiteral("Über uns & mehr.txt")};
    QStringList names = e2e::zipNames(archive, &report);
    names.removeAll(QStringLiteral("Jahr 2026/")); // a folder entry is optional when the folder has files
    QStringList wanted = expected;
    wanted.removeAll(QStringLiteral("Jahr 2026/"));
    QCOMPARE(names, wanted);
    // The "Copy ziel1/ -> ziel2" step has made the second target the same tree as the first.
    QVERIFY2(e2e::sameTree(path(QStringLiteral("ziel1")), path(QStringLiteral("ziel2")), &report),
             qPrintable(report));

    // The tools came from the program itself, executable; the settings file was only read.
    for (const char *tool : {"Cmd.exe", "WinRar.exe"}) {
        // init copied only sicherung and robocopy, so these two files can only have come from the
        // program itself.
        const QFileInfo info(path(QStringLiteral("prog/")) + QLatin1String(tool));
        QVERIFY2(info.isFile() && info.isExecutable(), tool);
    }
    QVERIFY(settingsFile.open(QIODevice::ReadOnly));
    QCOMPARE(settingsFile.readAll(), settingsBefore);

    // Standard error is no terminal here: nothing but the copier's own output, no progress line.
    QVERIFY2(r.err.contains("Quelle :"), r.err);
    QVERIFY2(!r.err.contains('\r') && !r.err.contains(" %") && !r.err.contains("Kopie 1"), r.err);
}

// With standard error on a terminal, one line shows each step's progress in place (redrawn after a carriage
// return), the copier's output is written above it, and the log on standard output stays as it was.
void TestHeadlessRun::progressLineOnATerminalOnly()
{
    writeSettings({QStringLiteral("ZipDir1=") + path(QStringLiteral("src/Docs")), QStringLiteral("Action=2"),
                   QStringLiteral("Insert=0"), QStringLiteral("ZipJeSubDir=0"),
                   QStringLiteral("TargetDir=") + path(QStringLiteral("ziel1")), QStringLiteral("ChkReg=1")});
    QDir().mkpath(path(QStringLiteral("ziel1")));
    // A pseudo-terminal: grantpt and unlockpt must succeed before the slave side named by ptsname
    // can be opened.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0);
    const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    QVERIFY(slave >= 0);
    // A new pseudo-terminal may report 0 columns. Setting 200 by 40 gives the program a known
    // width when it asks.
    winsize size{};
    size.ws_col = 200;
    size.ws_row = 40;
    ::ioctl(master, TIOCSWINSZ, &size);

    QProcess process;
    // Only standard error goes to the terminal, in the forked child; standard output stays
    // QProcess's pipe, so both can be checked apart.
    process.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    process.start(sicherung(), {QStringLiteral("--run"), QStringLiteral("--settings"), settings()});
    // The parent's slave descriptor is closed right after the start. Once the child ends no slave
    // is open, and reads on the master stop instead of waiting.
    QVERIFY(process.waitForStarted());
    ::close(slave);
    // The terminal is read while the run goes on, so that its writes never fill it.
    QByteArray terminal;
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    // Reads until read returns 0 or -1. With O_NONBLOCK that means nothing is pending (EAGAIN) or
    // no slave is left open.
    const auto readTerminal = [&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            terminal.append(buffer, n);
    };
    // Drains the master every 50 ms while the child runs.
    while (!process.waitForFinished(50))
        readTerminal();
    // A last read after the exit picks up whatever the child wrote just before it ended.
    readTerminal();
    ::close(master);
    QCOMPARE(process.exitCode(), 0);

    // 5026 bytes / 1024 = 4.908, shown with a decimal comma as 4,9 KB. Three files make "3 von 3
    // Dateien".
    const QByteArray files = ": 100 %, 3 von 3 Dateien, 4,9 KB von 4,9 KB";
    // Each redraw starts with a carriage return, so the line overwrites itself in place.
    QVERIFY2(terminal.contains("\rKopie 1" + files), terminal);
    QVERIFY2(terminal.contains("\rZIP 1" + files), terminal);
    QVERIFY2(terminal.contains("Quelle :"), terminal);
    // CR followed by ESC [ K, the erase-to-end-of-line sequence, leaves an empty line behind.
    QVERIFY2(terminal.endsWith("\r\033[K"), terminal.right(80)); // the last line cleared away
    const QByteArray out = process.readAllStandardOutput();
    const QString source = path(QStringLiteral("src/Docs/"));
    // The log lines on standard output carry no progress text and no carriage returns.
    QVERIFY2(out.contains(QStringLiteral("Copy1 \"%1\" OK.\n").arg(source).toUtf8()), out);
    QVERIFY2(!out.contains('\r') && !out.contains(" %"), out);
    QCOMPARE(e2e::fileLines(path(QStringLiteral("prog/Copylog.txt"))),
             QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
}

void TestHeadlessRun::failedStepGivesStatusOne()
{
    // Target 2 inside target 1 cannot receive a copy of it: the run goes on to its end and says so.
    writeSettings({QStringLiteral("ZipDir1=") + path(QStringLiteral("src/Docs")), QStringLiteral("Action=0"),
                   QStringLiteral("TargetDir=") + path(QStringLiteral("ziel1")),
                   QStringLiteral("TargetDir2=") + path(QStringLiteral("ziel1/innen"))});
    // Only ziel1 exists, and ziel1/innen is the second target inside it.
    QDir().mkpath(path(QStringLiteral("ziel1")));
    const auto r = run(sicherung(), {QStringLiteral("--run"), QStringLiteral("--settings"), settings()});
    // Status 1: the steps ran, but one of them failed.
    QVERIFY2(r.exitCode == 1, r.out + r.err);
    QVERIFY2(r.out.contains("Add copy -> Fehler beim kopieren in Ziel Verzeichnis2 !"), r.out);
    // No OK line may name the nested target.
    QVERIFY(!r.out.contains("-> " + path(QStringLiteral("ziel1/innen")).toUtf8() + " OK."));
    // The log file is still written when a step fails.
    QVERIFY(QFileInfo::exists(path(QStringLiteral("prog/Copylog.txt"))));
}

// Both sources go into ziel1/Docs, as they always did; that one "brief.txt" replaced the other is said.
void TestHeadlessRun::twoSourcesOfOneNameWarnOfFilesInBoth()
{
    // A second source with the same last folder name: brief.txt has different content, and "nur
    // hier.txt" exists only there.
    QVERIFY(e2e::writeFile(path(QStringLiteral("src2/Docs/brief.txt")), "Der andere Brief\n"));
    QVERIFY(e2e::writeFile(path(QStringLiteral("src2/Docs/nur hier.txt")), "zweite Quelle\n"));
    // ZipDir2 carries a trailing slash and ZipDir1 does not; the expected line quotes both with
    // one.
    writeSettings({QStringLiteral("ZipDir1=") + path(QStringLiteral("src/Docs")),
                   QStringLiteral("ZipDir2=") + path(QStringLiteral("src2/Docs/")),
                   QStringLiteral("Action=0"), QStringLiteral("TargetDir=") + path(QStringLiteral("ziel1"))});
    QDir().mkpath(path(QStringLiteral("ziel1")));

    const auto r = run(sicherung(), {QStringLiteral("--run"), QStringLiteral("--settings"), settings()});

    // The clash is only a warning, yet it still makes the status 1.
    QVERIFY2(r.exitCode == 1, r.out + r.err);
    const QString line =
        QStringLiteral(
            "Copy2: \"%1\" und \"%2\" (Copy1) werden beide nach \"%3\" kopiert; 1 Datei hat in beiden "
            "denselben Namen, die Kopie hält nur eine davon: \"brief.txt\".")
            .arg(path(QStringLiteral("src2/Docs/")), path(QStringLiteral("src/Docs/")),
                 path(QStringLiteral("ziel1/Docs")));
    QVERIFY2(QString::fromUtf8(r.out).split(QLatin1Char('\n')).contains(line), r.out);
    // Files only, so the subfolder "Jahr 2026" is left out: one brief.txt, plus the other name
    // from each source.
    QCOMPARE(QDir(path(QStringLiteral("ziel1/Docs"))).entryList(QDir::Files),
             (QStringList{QStringLiteral("brief.txt"), QStringLiteral("nur hier.txt"),
                          QStringLiteral("Über uns & mehr.txt")}));
    QFile kept(path(QStringLiteral("ziel1/Docs/brief.txt")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // Copy2 ran after Copy1, so the second source's brief.txt is the one left.
    QCOMPARE(kept.readAll(), QByteArray("Der andere Brief\n"));
}

// Both spellings must lead to the same folders below HOME.
void TestHeadlessRun::homeFolderInTheFields_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::newRow("~/ as a shell reads it") << "~/Docs"
                                            << "~/Sicherung";
    QTest::newRow("relative to the home folder") << "Docs"
                                                 << "Sicherung";
}

// A folder field beginning with "~/" or not with "/": the backup goes to the home folder, and nothing is made
// in the folder the program was started from.
void TestHeadlessRun::homeFolderInTheFields()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    const QString home = path(QStringLiteral("home"));
    QVERIFY(e2e::writeFile(home + QStringLiteral("/Docs/a.txt"), "a\n"));
    writeSettings({QStringLiteral("ZipDir1=") + source, QStringLiteral("Action=0"),
                   QStringLiteral("TargetDir=") + target});
    // The first path component of the target ("~" or "Sicherung"), taken in the test's current
    // folder. It must not exist before the run and must still not exist after it.
    const QString stray = QDir::current().filePath(target.section(QLatin1Char('/'), 0, 0));
    QVERIFY(!QFileInfo::exists(stray));

    // HOME points into the temporary folder, so "~" and relative fields resolve there.
    const auto r = run(sicherung(), {QStringLiteral("--run"), QStringLiteral("--settings"), settings()},
                       {QStringLiteral("HOME=") + home});

    QVERIFY2(r.exitCode == 1, r.out + r.err); // target 1 was made
    const QStringList log = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The first log line names the target with HOME spelled out and a trailing slash.
    QCOMPARE(
        log.value(0),
        QStringLiteral("Zielverzeichnis 1 \"%1/Sicherung/\" existierte nicht und wurde angelegt.").arg(home));
    QVERIFY2(log.contains(QStringLiteral("Copy1 \"%1/Docs/\" OK.").arg(home)), r.out);
    QVERIFY(QFileInfo::exists(home + QStringLiteral("/Sicherung/Docs/a.txt")));
    QVERIFY(!QFileInfo::exists(stray));
    // The settings file keeps the field as written, not the expanded path.
    QVERIFY(e2e::fileLines(settings()).contains(QStringLiteral("ZipDir1=") + source)); // kept as typed
}

// A subfolder's name may fill a file name's 255 bytes by itself; its archive's name is cut to fit, and the
// next run finds the same archive again.
void TestHeadlessRun::subfolderWithALongNameIsArchived()
{
    // Each of the 120 characters takes two bytes in UTF-8, plus one byte for 'A': 241 bytes, close
    // to the 255-byte limit before any archive suffix is added.
    const QString longName = QString(120, QChar(0xDC)) + QLatin1Char('A'); // 241 bytes
    QVERIFY(
        e2e::writeFile(path(QStringLiteral("src/Docs/") + longName + QStringLiteral("/lang.txt")), "lang\n"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("ziel1"))));
    // ZipJeSubDir=1 makes the archives per subfolder; the folder ends up holding three archives in
    // all.
    writeSettings({QStringLiteral("ZipDir1=") + path(QStringLiteral("src/Docs")), QStringLiteral("Action=1"),
                   QStringLiteral("ZipJeSubDir=1"),
                   QStringLiteral("TargetDir=") + path(QStringLiteral("ziel1"))});

    const auto first = run(sicherung(), {QStringLiteral("--run"), QStringLiteral("--settings"), settings()});
    QVERIFY2(first.exitCode == 0, first.out + first.err);
    QStringList withLongName;
    // The archive for the long folder is the one whose only entry is lang.txt.
    for (const QString &name : QDir(path(QStringLiteral("ziel1"))).entryList({QStringLiteral("*.zip")})) {
        if (e2e::zipNames(path(QStringLiteral("ziel1/")) + name) == QStringList{QStringLiteral("lang.txt")}) {
            withLongName << name;
        }
    }
    QCOMPARE(withLongName.size(), 1);
    // The name is cut, but it keeps at least 80 of the 120 characters.
    QVERIFY(withLongName[0].contains(QString(80, QChar(0xDC))));
    QString report;
    QVERIFY2(e2e::unzipTestOk(path(QStringLiteral("ziel1/")) + withLongName[0], &report), qPrintable(report));

    const auto second = run(sicherung(), {QStringLiteral("--run"), QStringLiteral("--settings"), settings()});
    QVERIFY2(second.exitCode == 0, second.out + second.err);
    // The second run finds the archive under its shortened name and reports it as up to date.
    QVERIFY2(QString::fromUtf8(second.out).contains(withLongName[0] + QStringLiteral(" ist aktuell")),
             second.out);
    // Still three archives: the second run made no new one under a different cut name.
    QCOMPARE(QDir(path(QStringLiteral("ziel1"))).entryList({QStringLiteral("*.zip")}).size(), 3);
}

// The mount point of a share that is not mounted: nothing to back up is no success, and the copy of the run
// before stays.
void TestHeadlessRun::emptySourceWarnsAndKeepsTheCopy()
{
    // An empty folder stands for the mount point, and ziel1/netz holds the previous run's copy.
    QVERIFY(QDir().mkpath(path(QStringLiteral("netz"))));
    QVERIFY(e2e::writeFile(path(QStringLiteral("ziel1/netz/projekt.txt")), "vom letzten Lauf\n"));
    writeSettings({QStringLiteral("ZipDir1=") + path(QStringLiteral("netz")), QStringLiteral("Action=0"),
                   QStringLiteral("TargetDir=") + path(QStringLiteral("ziel1"))});

    const auto r = run(sicherung(), {QStringLiteral("--run"), QStringLiteral("--settings"), settings()});

    QVERIFY2(r.exitCode == 1, r.out + r.err);
    // Exactly two lines: the start and the warning, with no OK line.
    QCOMPARE(
        QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
        (QStringList{QStringLiteral("Copy1 started..."),
                     QStringLiteral("Copy1 \"%1\" Warnung: Verzeichnis leer, keine Dateien gefunden, Kopie "
                                    "unverändert.")
                         .arg(path(QStringLiteral("netz/")))}));
    // The earlier copy is left untouched.
    QCOMPARE(e2e::fileLines(path(QStringLiteral("ziel1/netz/projekt.txt"))), QStringList{"vom letzten Lauf"});
}

// "Notizen" was a file and is a folder now: the copy's old file keeps the folder out of the copy, run after
// run, though robocopy succeeds.
void TestHeadlessRun::folderThatIsAFileInTheCopyWarns()
{
    // In the source, Notizen is a folder; in the copy there is a file of the same name.
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Docs/Notizen/januar.txt")), "neu\n"));
    QVERIFY(e2e::writeFile(path(QStringLiteral("ziel1/Docs/Notizen")), "die alte Notiz\n"));
    writeSettings({QStringLiteral("ZipDir1=") + path(QStringLiteral("src/Docs")), QStringLiteral("Action=0"),
                   QStringLiteral("TargetDir=") + path(QStringLiteral("ziel1"))});
    const QStringList args{QStringLiteral("--run"), QStringLiteral("--settings"), settings()};

    const auto r = run(sicherung(), args);

    // robocopy succeeds, yet the mismatch makes the status 1.
    QVERIFY2(r.exitCode == 1, r.out + r.err);
    const QString source = path(QStringLiteral("src/Docs/"));
    // The OK line comes first and the warning follows it, naming the robocopy status and the log
    // file where it was found.
    QCOMPARE(
        QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
        (QStringList{QStringLiteral("Copy1 started..."), QStringLiteral("Copy1 \"%1\" OK.").arg(source),
                     QStringLiteral("Copy1 \"%1\" Warnung: Was in der Quelle ein Ordner ist und in der Kopie "
                                    "eine Datei (oder umgekehrt), wurde nicht kopiert (robocopy Status 5, "
                                    "\"Keine Übereinstimmung\" in %2). Entfernen Sie es aus der Kopie, damit "
                                    "der nächste Lauf es sichert.")
                         .arg(source, path(QStringLiteral("prog/RoboCopy.dat")))}));
    // as the line advises
    QVERIFY(QFile::remove(path(QStringLiteral("ziel1/Docs/Notizen"))));
    // Once the file is gone the next run copies the folder and returns 0.
    const auto next = run(sicherung(), args);
    QVERIFY2(next.exitCode == 0, next.out + next.err);
    QCOMPARE(e2e::fileLines(path(QStringLiteral("ziel1/Docs/Notizen/januar.txt"))), QStringList{"neu"});
}

// Standard output and standard error into one file, as the cron line of the README has it: the run's line
// before the copier comes before the copier's output.
void TestHeadlessRun::oneStreamKeepsTheOrder()
{
    writeSettings({QStringLiteral("ZipDir1=") + path(QStringLiteral("src/Docs")), QStringLiteral("Action=0"),
                   QStringLiteral("TargetDir=") + path(QStringLiteral("ziel1"))});
    QVERIFY(QDir().mkpath(path(QStringLiteral("ziel1"))));

    // sh gets sicherung as $0 and the remaining arguments as "$@", then replaces itself with the
    // program, with standard error sent into standard output. Both streams share one pipe, so the
    // order of the writes survives.
    const auto r = run(QStringLiteral("sh"),
                       {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" 2>&1"), sicherung(),
                        QStringLiteral("--run"), QStringLiteral("--settings"), settings()});

    QVERIFY2(r.exitCode == 0, r.out);
    // indexOf gives -1 for a missing text, which the checks below reject.
    const qsizetype started = r.out.indexOf("Copy1 started..."), copier = r.out.indexOf("Quelle :"),
                    done = r.out.indexOf("Copy1 \"");
    QVERIFY2(started >= 0 && copier > started && done > copier, r.out);
}

void TestHeadlessRun::damagedEntryIsRepairedOnTheNextRun()
{
    // Insert=1 adds to the existing archive, so the second and third runs work on the archive the
    // first one made.
    writeSettings({QStringLiteral("ZipDir1=") + path(QStringLiteral("src/Docs")), QStringLiteral("Action=1"),
                   QStringLiteral("Insert=1"), QStringLiteral("SubDirs=1"), QStringLiteral("ZipJeSubDir=0"),
                   QStringLiteral("TargetDir=") + path(QStringLiteral("ziel1")), QStringLiteral("ChkReg=1")});
    QDir().mkpath(path(QStringLiteral("ziel1")));
    const QStringList args{QStringLiteral("--run"), QStringLiteral("--settings"), settings()};
    const auto first = run(sicherung(), args);
    QVERIFY2(first.exitCode == 0, first.out + first.err);
    // With ZipJeSubDir=0 exactly one archive is expected.
    const QStringList archives = QDir(path(QStringLiteral("ziel1"))).entryList({QStringLiteral("*.zip")});
    QCOMPARE(archives.size(), 1);
    const QString archive = path(QStringLiteral("ziel1/")) + archives.first();

    // One bit flipped in the middle of an entry's compressed data, as a failing disk would.
    QFile file(archive);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The first occurrence of the 22-character name is taken as its local file header, where the
    // name starts 30 bytes after the header's start. That is why at least 30 bytes must come
    // before it.
    const qsizetype name = bytes.indexOf("Jahr 2026/Rechnung.txt");
    QVERIFY(name >= 30);
    // Reads a little-endian 16-bit field; for example, bytes 0x34 0x12 give 0x1234.
    const auto field = [&](qsizetype at) {
        return uchar(bytes[at]) | uchar(bytes[at + 1]) << 8;
    };
    // In a ZIP local header, name - 2 is the extra-field length and name - 12 the low half of the
    // compressed size. The data begins after the 22 name bytes and the extra field.
    const qsizetype data = name + 22 + field(name - 2);
    // Bit 0x10 is flipped halfway into the compressed data.
    bytes[data + field(name - 12) / 2] = char(bytes[data + field(name - 12) / 2] ^ 0x10);
    QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
    file.close();
    // The damage must be visible to unzip's CRC test before the second run.
    QVERIFY(!e2e::unzipTestOk(archive));

    const auto second = run(sicherung(), args);
    // The repair is reported with a WinRAR warning, which makes the status 1, and the archive
    // passes unzip's test again.
    QCOMPARE(second.exitCode, 1);
    QVERIFY2(second.out.contains("Repariert: Jahr 2026/Rechnung.txt war beschädigt"), second.out);
    QVERIFY2(second.out.contains("Warnung: WinRAR Status 1"), second.out);
    QString report;
    QVERIFY2(e2e::unzipTestOk(archive, &report), qPrintable(report));

    // A third run finds nothing left to repair and returns 0.
    const auto third = run(sicherung(), args);
    QVERIFY2(third.exitCode == 0, third.out + third.err);
}

void TestHeadlessRun::longLogReachesOutputAndCopylogWhole()
{
    // A new archive of 10,000 files gives a line for each: through the capture, standard output (written in
    // pieces) and the log kept in a temporary file, each line once and in order, in both places.
    const int count = 10000;
    // i / 500 gives the folder and i the file, so i = 9999 becomes d19/f09999.txt: 20 folders of
    // 500 files each.
    for (int i = 0; i < count; ++i) {
        QVERIFY(e2e::writeFile(path(QStringLiteral("src/Viele/d%1/f%2.txt")
                                        .arg(i / 500, 2, 10, QLatin1Char('0'))
                                        .arg(i, 5, 10, QLatin1Char('0'))),
                               QByteArray::number(i)));
    }
    writeSettings({QStringLiteral("ZipDir1=") + path(QStringLiteral("src/Viele")), QStringLiteral("Action=1"),
                   QStringLiteral("Insert=0"), QStringLiteral("ZipJeSubDir=0"),
                   QStringLiteral("TargetDir=") + path(QStringLiteral("ziel1"))});
    QDir().mkpath(path(QStringLiteral("ziel1")));
    const auto r = run(sicherung(), {QStringLiteral("--run"), QStringLiteral("--settings"), settings()});
    QVERIFY2(r.exitCode == 0, r.err);
    const QStringList log = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One "Hinzugefügt" line per file, and no more.
    const QStringList added = log.filter(QStringLiteral("Hinzugefügt: d"));
    QCOMPARE(added.size(), count);
    QStringList sorted = added;
    sorted.sort();
    QCOMPARE(sorted.first(), QStringLiteral("Hinzugefügt: d00/f00000.txt"));
    QCOMPARE(sorted.last(), QStringLiteral("Hinzugefügt: d19/f09999.txt"));
    // removeDuplicates returns how many it removed; 0 means each line appears once.
    QCOMPARE(sorted.removeDuplicates(), 0);
    // The ZIP1 summary comes after all the per-file lines.
    QVERIFY(log.last().startsWith(QStringLiteral("ZIP1 ")));
    QCOMPARE(e2e::fileLines(path(QStringLiteral("prog/Copylog.txt"))), log);
}

void TestHeadlessRun::failedPreCheckGivesStatusTwo()
{
    // No ZipDir1 is given, so the check before the run fails.
    writeSettings({QStringLiteral("Action=0"), QStringLiteral("TargetDir=") + path(QStringLiteral("ziel1"))});
    // as from cron: no session to tell
    const auto r = run(sicherung(), {QStringLiteral("--run"), QStringLiteral("--settings"), settings()},
                       {QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("XDG_RUNTIME_DIR")});
    // Status 2: refused before any step ran.
    QCOMPARE(r.exitCode, 2);
    // After the reason, as the profile has never run without failure:
    QCOMPARE(
        QString::fromUtf8(r.err).split(u'\n', Qt::SkipEmptyParts),
        (QStringList{QStringLiteral("Sicherungsverzeichnis 1 nicht ausgewählt !"),
                     QStringLiteral("Mit \"profil.ini\" ist noch keine Sicherung ohne Fehler gelaufen.")}));
    // Nothing on standard output and no Copylog.txt: the log never started.
    QVERIFY2(r.out.isEmpty(), r.out);
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("prog/Copylog.txt"))));
}

// A timer's profile that is gone or cannot be read is named, not met as the defaults' "nicht ausgewählt".
void TestHeadlessRun::settingsFileMissingOrUnreadableIsNamed()
{
    const QString missing = path(QStringLiteral("fehlt.ini"));
    // A missing file is named with its path, not treated as empty settings.
    const auto gone = run(sicherung(), {QStringLiteral("--run"), QStringLiteral("--settings"), missing});
    QCOMPARE(gone.exitCode, 2);
    QCOMPARE(QString::fromUtf8(gone.err).section(u'\n', 0, 0),
             QStringLiteral("Einstellungsdatei \"%1\" nicht gefunden.").arg(missing));

    writeSettings({QStringLiteral("ZipDir1=") + path(QStringLiteral("src/Docs")), QStringLiteral("Action=0"),
                   QStringLiteral("TargetDir=") + path(QStringLiteral("ziel1"))});
    QVERIFY(QDir().mkpath(path(QStringLiteral("home"))));
    // Needed when running as root: the program then runs as nobody, who must own the tree.
    QVERIFY(e2e::ownerTo(m_dir->path()));
    QVERIFY(QFile::setPermissions(settings(), QFile::WriteOwner)); // its owner may write it, nobody read it
    // Run as an ordinary user, since root could read the file despite its mode. The XDG and D-Bus
    // variables are removed, so the program's folders come from HOME.
    const auto r = e2e::runAsOrdinaryUser(
        sicherung(), {QStringLiteral("--run"), QStringLiteral("--settings"), settings()},
        {QStringLiteral("HOME=") + path(QStringLiteral("home")), QStringLiteral("XDG_RUNTIME_DIR"),
         QStringLiteral("XDG_STATE_HOME"), QStringLiteral("DBUS_SESSION_BUS_ADDRESS")});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(QString::fromUtf8(r.err).section(u'\n', 0, 0),
             QStringLiteral("Einstellungsdatei \"%1\" kann nicht gelesen werden: Zugriff verweigert")
                 .arg(settings()));
    // Refused before any target was made.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("ziel1"))));
}

// A share that /etc/fstab names and that is not mounted leaves its mount point an empty folder of the system
// disk. Each run gets an fstab of the test's in a mount namespace of its own (root only), with the share's
// folder mounted as a tmpfs or not.
void TestHeadlessRun::backupDiskNotMountedIsNotFilled()
{
    // The space in the path tests the fstab escape below.
    const QString share = path(QStringLiteral("nas platte"));
    QVERIFY(QDir().mkpath(share));
    // fstab writes a space in a field as the octal escape \040.
    QVERIFY(e2e::writeFile(path(QStringLiteral("fstab")),
                           "//nas/sicherung " + share.toUtf8().replace(" ", "\\040") + " cifs noauto 0 0\n"));
    // Inside the namespace: the test's fstab is bind-mounted over /etc/fstab, and a tmpfs goes
    // over the share's folder when $2 is not empty. shift 2 drops both arguments before the
    // command takes over, and a failed mount gives status 99.
    const QString script =
        QStringLiteral("mount --bind \"$1\" /etc/fstab || exit 99\n"
                       "if [ -n \"$2\" ]; then mount -t tmpfs tmpfs \"$2\" || exit 99; fi\n"
                       "shift 2\n"
                       "exec \"$@\"\n");
    // unshare --mount with private propagation keeps both mounts out of the rest of the system.
    // "sh" becomes $0, so the fstab path is $1 and the share (or an empty string) is $2.
    const auto inNamespace = [&](bool mounted, const QStringList &command) {
        return run(QStringLiteral("unshare"),
                   QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"),
                               QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                               QStringLiteral("sh"), path(QStringLiteral("fstab")),
                               mounted ? share : QString()} +
                       command,
                   {QStringLiteral("DBUS_SESSION_BUS_ADDRESS")});
    };
    // A trial run of "true" fails without the right to make a mount namespace, so the test is
    // skipped.
    if (inNamespace(true, {QStringLiteral("true")}).exitCode != 0) {
        QSKIP("needs a mount namespace of its own (root)");
    }
    const QStringList args{sicherung(), QStringLiteral("--run"), QStringLiteral("--settings"), settings()};
    const QString tail =
        QStringLiteral("\": \"%1\" ist laut /etc/fstab ein eigenes Laufwerk, aber nicht "
                       "eingehängt. Die Sicherung landete sonst im leeren Ordner auf dem Laufwerk "
                       "darunter. Hängen Sie es ein und starten Sie die Sicherung erneut.")
            .arg(share);
    // Hidden entries count as well: anything written into the share's folder would show here.
    const auto shareIsEmpty = [&] {
        return QDir(share).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty();
    };

    writeSettings({QStringLiteral("ZipDir1=") + path(QStringLiteral("src/Docs")), QStringLiteral("Action=2"),
                   QStringLiteral("TargetDir=") + share + QStringLiteral("/Sicherung")});
    // Not mounted: the run is refused with status 2 and nothing is written into the mount point.
    const auto refused = inNamespace(false, args);
    QVERIFY2(refused.exitCode == 2, refused.out + refused.err);
    QCOMPARE(QString::fromUtf8(refused.err).section(u'\n', 0, 0),
             QStringLiteral("Zielverzeichnis 1 \"") + share + QStringLiteral("/Sicherung/") + tail);
    QVERIFY(refused.out.isEmpty());
    QVERIFY(shareIsEmpty());
    // mounted, the backup goes onto the share, which leaves with the namespace
    const auto mounted = inNamespace(true, args);
    const QStringList log = QString::fromUtf8(mounted.out).split(u'\n', Qt::SkipEmptyParts);
    // Status 1 only because the target folder was made; more than two lines means steps ran after
    // that.
    QVERIFY2(mounted.exitCode == 1 && log.size() > 2, mounted.out + mounted.err); // the folder was made
    QCOMPARE(log.first(),
             QStringLiteral("Zielverzeichnis 1 \"%1/Sicherung/\" existierte nicht und wurde angelegt.")
                 .arg(share));
    QCOMPARE(log.last(), QStringLiteral("ZIP1 \"%1/\" OK.").arg(path(QStringLiteral("src/Docs/Jahr 2026"))));
    QVERIFY(shareIsEmpty());

    // target 2 on the share: target 1 gets its backup all the same
    writeSettings({QStringLiteral("ZipDir1=") + path(QStringLiteral("src/Docs")), QStringLiteral("Action=0"),
                   QStringLiteral("TargetDir=") + path(QStringLiteral("ziel1")),
                   QStringLiteral("TargetDir2=") + share + QStringLiteral("/Kopie")});
    // With target 2 unmounted, the run still copies into target 1 and reports target 2 with status
    // 1.
    const auto second = inNamespace(false, args);
    QVERIFY2(second.exitCode == 1, second.out + second.err);
    QVERIFY2(second.out.contains(("Add copy -> Ziel Verzeichnis2 \"" + share + "/Kopie" + tail).toUtf8()),
             second.out);
    QVERIFY(shareIsEmpty());
    QString report;
    QVERIFY2(e2e::sameTree(path(QStringLiteral("src/Docs")), path(QStringLiteral("ziel1/Docs")), &report),
             qPrintable(report));
}

void TestHeadlessRun::helpVersionAndNoDisplay()
{
    const auto version = run(sicherung(), {QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    // The version line must match exactly, trailing LF included.
    QCOMPARE(version.out, QByteArray("Sicherung 2.2\n"));
    const auto help = run(sicherung(), {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains("--run") && help.out.contains("--settings DATEI"));

    // Without a display the window cannot open: one clear line instead of the toolkit's own errors.
    const auto window = run(
        sicherung(), {},
        {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY")});
    QCOMPARE(window.exitCode, 1);
    QCOMPARE(window.err.count('\n'), 1);
    QVERIFY2(window.err.contains("Kein Bildschirm") && window.err.contains("sicherung --run"), window.err);
}

void TestHeadlessRun::wrongCommandLineGivesStatus64_data()
{
    // Unknown option, --settings without a value, and a stray argument; each gives status 64 and
    // the usage line.
    QTest::addColumn<QStringList>("args");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--rum")};
    QTest::newRow("settings without file")
        << QStringList{QStringLiteral("--run"), QStringLiteral("--settings")};
    QTest::newRow("stray argument") << QStringList{QStringLiteral("profil.ini")};
}

void TestHeadlessRun::wrongCommandLineGivesStatus64()
{
    QFETCH(QStringList, args);
    const auto r = run(sicherung(), args);
    QCOMPARE(r.exitCode, 64);
    QVERIFY(r.err.contains("Aufruf: sicherung"));
}

void TestHeadlessRun::secondRunIsRefusedUntilTheFirstDies()
{
    // A command processor that never ends keeps the first run (and its lock) busy.
    QVERIFY(e2e::writeFile(path(QStringLiteral("prog/Cmd.exe")), "#!/bin/sh\nexec sleep 60\n"));
    // Owner-only executable, so the program can start the fake command processor.
    QFile::setPermissions(path(QStringLiteral("prog/Cmd.exe")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeSettings({QStringLiteral("ZipDir1=") + path(QStringLiteral("src/Docs")), QStringLiteral("Action=0"),
                   QStringLiteral("TargetDir=") + path(QStringLiteral("ziel1"))});
    QDir().mkpath(path(QStringLiteral("ziel1")));

    // Started with QProcess rather than run, so the test can go on while the first run hangs.
    QProcess first;
    first.start(sicherung(), {QStringLiteral("--run"), QStringLiteral("--settings"), settings()});
    QVERIFY(first.waitForStarted());
    QByteArray firstOut;
    // Each readAllStandardOutput returns only the new bytes, so they are collected. QTRY polls for
    // up to 20 s until the copy step has started.
    QTRY_VERIFY_WITH_TIMEOUT((firstOut += first.readAllStandardOutput()).contains("Copy1 started..."), 20000);

    // The first run is still busy, so the second is refused with status 2 and prints no log.
    const auto second = run(sicherung(), {QStringLiteral("--run"), QStringLiteral("--settings"), settings()});
    QCOMPARE(second.exitCode, 2);
    QVERIFY2(second.err.contains("läuft bereits"), second.err);
    QVERIFY(second.out.isEmpty());

    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    // The first run was killed with SIGKILL and never cleaned up; the third run must still be let
    // through.
    QVERIFY(first.waitForFinished());
    QFile::remove(path(QStringLiteral("prog/Cmd.exe"))); // the program writes its real one again

    // With the first run dead, the lock no longer blocks.
    const auto third = run(sicherung(), {QStringLiteral("--run"), QStringLiteral("--settings"), settings()});
    QVERIFY2(third.exitCode == 0, third.out + third.err);
    QVERIFY(QFileInfo::exists(path(QStringLiteral("ziel1/Docs/brief.txt"))));
}

void TestHeadlessRun::windowUsesTheNamedSettingsFile()
{
    // The window reads FILE at start, runs by itself, closes itself (AutoExit) and writes FILE back.
    writeSettings({QStringLiteral("ZipDir1=") + path(QStringLiteral("src/Docs")), QStringLiteral("Action=0"),
                   QStringLiteral("TargetDir=") + path(QStringLiteral("ziel1")), QStringLiteral("ChkReg=1"),
                   QStringLiteral("AutoRun=1"), QStringLiteral("AutoFin=1"), QStringLiteral("Top=77")});
    QDir().mkpath(path(QStringLiteral("ziel1")));
    // The offscreen platform lets the window run without a display.
    const auto r = run(sicherung(), {QStringLiteral("--settings"), settings()},
                       {QStringLiteral("QT_QPA_PLATFORM=offscreen")}, 60000);
    QVERIFY2(r.exitCode == 0, r.out + r.err);
    QVERIFY(QFileInfo::exists(path(QStringLiteral("ziel1/Docs/brief.txt"))));
    const QStringList lines = e2e::fileLines(settings());
    // A key the run does not change is written back as it was read.
    QVERIFY2(lines.contains(QStringLiteral("Top=77")), qPrintable(lines.join('\n')));
    // The source is written back with the trailing slash it gets on reading.
    QVERIFY(lines.contains(QStringLiteral("ZipDir1=") + path(QStringLiteral("src/Docs/"))));
    // Written back with all keys, including ones the file did not have.
    QVERIFY(lines.contains(QStringLiteral("AutoShutDown=0")));
    // No settings file is created next to the program in place of the named one.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("prog/sicherung.ini"))));
}

void TestHeadlessRun::installedCopyWritesOnlyIntoTheUsersFolders()
{
    // An installation that its user cannot write to, with all four programs; the user's home folder holds
    // the default settings file, the source stays where it is.
    const QString bin = path(QStringLiteral("inst/bin"));
    const QString home = path(QStringLiteral("home"));
    // in the order of QDir's listing
    const QStringList programs{QStringLiteral("Cmd.exe"), QStringLiteral("robocopy"),
                               QStringLiteral("sicherung"), QStringLiteral("WinRar.exe")};
    QVERIFY(e2e::copyPrograms(bin, programs));
    // No --settings is given below, so this default location must be the one read.
    const QString config = home + QStringLiteral("/.config/sicherung/sicherung.ini");
    const QByteArray profile = "[Zip]\nChkReg=1\nAction=2\nInsert=0\nZipJeSubDir=0\nZipDir1=" +
                               path(QStringLiteral("src/Docs")).toUtf8() + "\nTargetDir=" + home.toUtf8() +
                               "/Ziel/\n";
    QVERIFY(e2e::writeFile(config, profile));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/Ziel")));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/run")));
    // Owner-only access, as a runtime folder is expected to have.
    QVERIFY(QFile::setPermissions(home + QStringLiteral("/run"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(e2e::ownerTo(home));
    const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::ExeOther;
    // The temporary folder loses group and other write. bin loses all write, so a write attempt
    // would fail.
    QVERIFY(QFile::setPermissions(m_dir->path(), readOnly | QFile::WriteOwner));
    QVERIFY(QFile::setPermissions(bin, readOnly));
    // Write access returns when the test ends, so QTemporaryDir can delete bin's files.
    const auto writableAgain = qScopeGuard([&] { QFile::setPermissions(bin, readOnly | QFile::WriteOwner); });
    // XDG_CONFIG_HOME and XDG_STATE_HOME are removed, so the defaults below HOME (~/.config and
    // ~/.local/state) apply.
    const QStringList env{QStringLiteral("HOME=") + home,
                          QStringLiteral("XDG_RUNTIME_DIR=") + home + QStringLiteral("/run"),
                          QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("XDG_STATE_HOME")};

    const auto r = e2e::runAsOrdinaryUser(bin + QStringLiteral("/sicherung"), {QStringLiteral("--run")}, env);
    QVERIFY2(r.exitCode == 0, r.out + r.err);
    QVERIFY(QFileInfo::exists(home + QStringLiteral("/Ziel/Docs/brief.txt")));
    const QString state = home + QStringLiteral("/.local/state/sicherung/");
    // The log and the robocopy file go to the user's state folder, not next to the program.
    QCOMPARE(e2e::fileLines(state + QStringLiteral("Copylog.txt")),
             QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    QVERIFY(QFileInfo(state + QStringLiteral("RoboCopy.dat")).size() > 0);
    // Neither group nor others may read the state folder.
    QCOMPARE(QFileInfo(state).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    // bin holds exactly the four installed programs; nothing was added.
    QCOMPARE(QDir(bin).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), programs);

    // The window reads the same file, runs by itself, closes itself and writes the file back, all keys.
    // (the archive of the run above exists: "insert ZIP" on, or the window would ask what to do)
    QVERIFY(e2e::writeFile(config, QByteArray(profile).replace("Insert=0", "Insert=1") +
                                       "AutoRun=1\nAutoFin=1\nTop=77\n"));
    const auto window =
        e2e::runAsOrdinaryUser(bin + QStringLiteral("/sicherung"), {},
                               env + QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen")});
    QVERIFY2(window.exitCode == 0, window.out + window.err);
    const QStringList lines = e2e::fileLines(config);
    QVERIFY2(lines.contains(QStringLiteral("Top=77")) && lines.contains(QStringLiteral("AutoShutDown=0")),
             qPrintable(lines.join('\n')));
    // After the window's run too, bin is unchanged.
    QCOMPARE(QDir(bin).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), programs);
}

void TestHeadlessRun::failureIsToldToTheDesktop()
{
    // On the test's own bus, with the tests' own notification service.
    QVERIFY(onPrivateBus());
    // The notifications it receives come back from calls() as JSON objects, with summary and body
    // keys.
    FakeNotificationService desktop;
    QVERIFY(desktop.running());
    const QStringList failing{QStringLiteral("ZipDir1=") + path(QStringLiteral("src/Docs")),
                              QStringLiteral("Action=0"), QStringLiteral("ChkReg=1"),
                              QStringLiteral("TargetDir=") + path(QStringLiteral("ziel1")),
                              QStringLiteral("TargetDir2=") + path(QStringLiteral("ziel1/innen"))};
    writeSettings(failing);
    QDir().mkpath(path(QStringLiteral("ziel1")));
    const QStringList args{QStringLiteral("--run"), QStringLiteral("--settings"), settings()};
    const auto failed = run(sicherung(), args);
    QCOMPARE(failed.exitCode, 1);
    QList<QJsonObject> calls = desktop.calls();
    // One failed run gives one notification, titled with the profile name and carrying the failing
    // log line as its body.
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0]["summary"].toString(), QStringLiteral("Sicherung \"profil\" fehlgeschlagen"));
    QCOMPARE(calls[0]["body"].toString(),
             QStringLiteral("Add copy -> Fehler beim kopieren in Ziel Verzeichnis2 !"));
    // The reminder that this profile has never run without a failure goes to standard error.
    QVERIFY2(failed.err.contains("Mit \"profil.ini\" ist noch keine Sicherung ohne Fehler gelaufen."),
             failed.err);

    // A run without failure tells nobody and is remembered: the next failure is no overdue backup.
    writeSettings(failing.mid(0, 4));
    // The first four lines keep only target 1, so the run succeeds and no notification is sent.
    const auto fine = run(sicherung(), args);
    QVERIFY2(fine.exitCode == 0, fine.out + fine.err);
    QVERIFY2(!fine.err.contains("Sicherung ohne Fehler"), fine.err);
    QCOMPARE(desktop.calls().size(), 1);
    writeSettings(failing);
    // Failing again sends a second notification but no reminder, since a run without failure is
    // now on record.
    const auto again = run(sicherung(), args);
    QCOMPARE(again.exitCode, 1);
    QCOMPARE(desktop.calls().size(), 2);
    QVERIFY2(!again.err.contains("Sicherung ohne Fehler"), again.err);
}

// A share that stops answering leaves the copier waiting: here the command processor waits 2 s before it
// starts the real robocopy, and the limit is 0.3 s in place of 15 minutes.
void TestHeadlessRun::stalledCopierIsToldToTheDesktop()
{
    QVERIFY(onPrivateBus());
    FakeNotificationService desktop;
    QVERIFY(desktop.running());
    // The fake command processor waits 2 s, drops its first two arguments and starts the real
    // robocopy beside it with the rest.
    QVERIFY(e2e::writeFile(path(QStringLiteral("prog/Cmd.exe")),
                           "#!/bin/sh\nsleep 2\nshift 2\nexec \"$(dirname \"$0\")/robocopy\" \"$@\"\n"));
    QFile::setPermissions(path(QStringLiteral("prog/Cmd.exe")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeSettings({QStringLiteral("ZipDir1=") + path(QStringLiteral("src/Docs")), QStringLiteral("Action=0"),
                   QStringLiteral("ChkReg=1"), QStringLiteral("TargetDir=") + path(QStringLiteral("ziel1"))});
    QDir().mkpath(path(QStringLiteral("ziel1")));
    // 0.005 minutes is 0.3 s, well below the 2 s wait, so the stall is reported during the wait.
    const auto r = run(sicherung(), {QStringLiteral("--run"), QStringLiteral("--settings"), settings()},
                       {QStringLiteral("SICHERUNG_STALL_MINUTES=0.005")});
    QVERIFY2(r.exitCode == 0, r.out + r.err);
    // One digit of seconds, with "Sekunde" or "Sekunden".
    const QRegularExpression stalled(
        "\nrobocopy kommt seit [0-9] Sekunden? nicht voran: ein Laufwerk oder eine "
        "Netzwerkfreigabe antwortet wohl nicht.");
    QVERIFY2(QString::fromUtf8(r.out).contains(stalled), r.out);
    QVERIFY2(r.out.contains("robocopy kommt wieder voran"), r.out);
    QVERIFY(QFileInfo::exists(path(QStringLiteral("ziel1/Docs/brief.txt"))));
    const QList<QJsonObject> calls = desktop.calls();
    // Two notifications, one when the copier stalls and one when it moves again; the run still
    // succeeds.
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[0]["summary"].toString(), QStringLiteral("Sicherung \"profil\" hängt"));
    QVERIFY(calls[0]["body"].toString().startsWith("robocopy kommt seit"));
    QCOMPARE(calls[1]["summary"].toString(), QStringLiteral("Sicherung \"profil\" kommt wieder voran"));
}

void TestHeadlessRun::withoutDesktopOnlyTheStatusTells_data()
{
    QTest::addColumn<bool>("sessionBus");
    // No session bus at all, as under cron, or a bus where no notification service answers.
    QTest::newRow("no session bus (cron)") << false;
    QTest::newRow("a bus without notification service") << true;
}

void TestHeadlessRun::withoutDesktopOnlyTheStatusTells()
{
    QFETCH(bool, sessionBus);
    QVERIFY(onPrivateBus());
    writeSettings({QStringLiteral("ZipDir1=") + path(QStringLiteral("src/Docs")), QStringLiteral("Action=0"),
                   QStringLiteral("ChkReg=1"), QStringLiteral("TargetDir=") + path(QStringLiteral("ziel1")),
                   QStringLiteral("TargetDir2=") + path(QStringLiteral("ziel1/innen"))});
    QDir().mkpath(path(QStringLiteral("ziel1")));
    QVERIFY(QDir().mkpath(path(QStringLiteral("runtime"))));
    // XDG_RUNTIME_DIR points to an empty folder. Without the session bus, DBUS_SESSION_BUS_ADDRESS
    // is removed as well.
    QStringList env{QStringLiteral("XDG_RUNTIME_DIR=") + path(QStringLiteral("runtime"))};
    if (!sessionBus)
        env << QStringLiteral("DBUS_SESSION_BUS_ADDRESS");
    const auto r = run(sicherung(), {QStringLiteral("--run"), QStringLiteral("--settings"), settings()}, env);
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.out.contains("Add copy -> Fehler beim kopieren in Ziel Verzeichnis2 !"));
    // The failure is the last line both in the log file and on standard output.
    QCOMPARE(e2e::fileLines(path(QStringLiteral("prog/Copylog.txt"))).last(),
             QStringLiteral("Add copy -> Fehler beim kopieren in Ziel Verzeichnis2 !"));
    // Without a session nothing is said about it; a session whose desktop does not listen is named.
    QCOMPARE(r.err.contains("Keine Benachrichtigung auf dem Desktop: "), sessionBus);
}

// A test program without a GUI application object.
QTEST_GUILESS_MAIN(TestHeadlessRun)
#include "tst_headless_run.moc"
