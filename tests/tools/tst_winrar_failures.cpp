// WinRar.exe when things go wrong: killed, out of space, unreadable sources, a file at the archive's path
// that is not a ZIP, a missing source folder, a second run on the same archive, a name the target refuses.
// The archive must stay as it was.
#include "common/CaseInsensitiveFolder.h"
#include "common/TestFiles.h"
#include "tst_winrar_support.h"

#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace winrartest;

// Each slot works in the folder that init() sets up, reached through m_dir, src(), zip() and the
// run helpers; the slots that need an archive first build the same three-file one with
// makeArchive().
class TestWinrarFailures : public QObject, protected ArchiveFolder {
    Q_OBJECT
private slots:
    void init();
    void killedRunLeavesArchiveAndNextRunCleansUp();
    void writeLimitLeavesArchive();
    void unreadableSourcesAreWarnedAndKept();
    void notAZipIsLeftAlone_data();
    void notAZipIsLeftAlone();
    void missingOrEmptyFolderChangesNothing();
    void secondRunOnSameArchiveIsRefused();
    void archiveNameTheTargetRefuses();

private:
    void makeArchive();
};

// QtTest calls init() before every test function, so makeFolder() runs ahead of each one, and its
// failure fails that test.
void TestWinrarFailures::init()
{
    QVERIFY(makeFolder());
}

// Packs a.txt, secret.txt and geheim/x.txt, all with the mtime 1600000000, using "u -r";
// unreadableSourcesAreWarnedAndKept later checks that secret.txt still holds the text written
// here. A nonzero status is recorded as a failure of the running test.
void TestWinrarFailures::makeArchive()
{
    writeFile(src(QStringLiteral("a.txt")), "erste Datei\n", 1600000000);
    writeFile(src(QStringLiteral("secret.txt")), "alter Inhalt\n", 1600000000);
    writeFile(src(QStringLiteral("geheim/x.txt")), "im Ordner\n", 1600000000);
    QCOMPARE(runExe({"u", "-r", zip(), selection()}).status, 0);
}

void TestWinrarFailures::killedRunLeavesArchiveAndNextRunCleansUp()
{
    makeArchive();
    const QByteArray before = readAll(zip());
    // 3 << 20 is 3 MiB of bytes from seed 7, with a later mtime, so the update has a large new
    // file to pack.
    writeFile(src(QStringLiteral("gross.bin")), randomBytes(3 << 20, 7), 1600000100);

    // The archiver pauses once its temporary file holds data and says so with the marker file.
    const QString marker = m_dir->filePath(QStringLiteral("pausiert"));
    QProcess process;
    // The marker path goes ahead of the usual arguments of the paused archiver.
    process.start(QStringLiteral(WINRAR_PAUSED), {marker, "u", "-r", zip(), selection()});
    QVERIFY(process.waitForStarted());
    // Up to 120 s; the loop polls in 20 ms waits and stops once the marker exists, the process
    // ends or the deadline passes.
    QDeadlineTimer limit(120000);
    while (!QFile::exists(marker) && process.state() == QProcess::Running && !limit.hasExpired()) {
        process.waitForFinished(20);
    }
    // Only a process that is still running and has written the marker counts; otherwise its stderr
    // is shown with the failure.
    QVERIFY2(QFile::exists(marker) && process.state() == QProcess::Running,
             qPrintable(QString::fromUtf8(process.readAllStandardError())));
    const QString tmp = zip() + QStringLiteral(".tmp");
    // At the pause, the temporary file next to the archive (zip() plus ".tmp") must already hold
    // bytes.
    QVERIFY(QFileInfo(tmp).size() > 0);
    // QProcess::kill() ends the process without letting it clean up, so the leftover .tmp is left
    // for the next run to find.
    process.kill();
    process.waitForFinished();
    // The archive keeps exactly its earlier bytes, and unzipTest reports nothing for it.
    QCOMPARE(readAll(zip()), before);
    QVERIFY(unzipTest(zip()).isEmpty());
    QVERIFY(QFile::exists(tmp));

    // A normal run afterwards must succeed, remove the leftover .tmp and leave an archive that
    // matches the source folder, gross.bin included.
    const RunResult again = runExe({"u", "-r", zip(), selection()});
    QCOMPARE(again.status, 0);
    QVERIFY(!QFile::exists(tmp));
    const QString mismatch = compareWithFolder(zip(), src(), true);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestWinrarFailures::writeLimitLeavesArchive()
{
    makeArchive();
    const QByteArray before = readAll(zip());
    // The same 3 MiB new file as in the killed-run test, from seed 3.
    writeFile(src(QStringLiteral("gross.bin")), randomBytes(3 << 20, 3), 1600000100);
    // A file-size limit makes the write fail part-way, as a full disk does.
    const RunResult run = runExe({"u", "-r", zip(), selection()}, [] {
        // Soft and hard RLIMIT_FSIZE of 1 << 20 bytes (1 MiB), below the 3 MiB source, so writing
        // the new archive stops with an error.
        const rlimit limit{1 << 20, 1 << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    // Status 5 marks the failed write; stderr must name the cause and say the archive was not
    // changed, and no entry may be reported as added.
    QCOMPARE(run.status, 5);
    QVERIFY(run.err.contains(QStringLiteral("Datei zu groß")));
    QVERIFY(run.err.contains(QStringLiteral("wurde nicht verändert")));
    QVERIFY(!run.out.contains(QStringLiteral("Hinzugefügt")));
    QCOMPARE(readAll(zip()), before);
    // Unlike a killed run, a run that fails on its own removes its temporary file.
    QVERIFY(!QFile::exists(zip() + QStringLiteral(".tmp")));
}

void TestWinrarFailures::unreadableSourcesAreWarnedAndKept()
{
    makeArchive();
    // secret.txt gets new content and a later time, so it would be repacked if it could be read;
    // b.txt and c.txt are new.
    writeFile(src(QStringLiteral("secret.txt")), "neuer Inhalt\n", 1600000200);
    writeFile(src(QStringLiteral("b.txt")), "neue Datei\n", 1600000200);
    writeFile(src(QStringLiteral("c.txt")), "noch eine\n", 1600000200);
    // An empty permission set makes secret.txt unreadable, and the folder geheim neither readable
    // nor searchable.
    QVERIFY(QFile::setPermissions(src(QStringLiteral("secret.txt")), {}));
    QVERIFY(QFile::setPermissions(src(QStringLiteral("geheim")), {}));
    // Root reads everything: the archiver then runs as an ordinary user.
    const bool root = geteuid() == 0;
    if (root) {
        // 0x7777 sets every Qt read, write and execute flag, so the unprivileged user can work in
        // the temporary folder and in its out folder.
        QVERIFY(QFile::setPermissions(m_dir->path(), QFileDevice::Permissions(0x7777)));
        QVERIFY(
            QFile::setPermissions(m_dir->filePath(QStringLiteral("out")), QFileDevice::Permissions(0x7777)));
        // the archive is its owner's alone
        QCOMPARE(::chown(QFile::encodeName(zip()).constData(), 65534, 65534), 0);
    }
    // As root, a copy of the executable placed in m_dir is run instead of exePath().
    const QString program = root ? testfiles::copyExecutable(exePath(), m_dir->path()) : exePath();
    const RunResult run = runExe(
        {"u", "-as", "-r", zip(), selection()},
        [root] {
            // The group is dropped first, because after setuid() to 65534 the process can no
            // longer change its group. If either call fails, the child exits with 99, so the run
            // never goes on as root and the status check fails.
            if (root && (setgid(65534) != 0 || setuid(65534) != 0)) {
                _exit(99);
            }
        },
        program);
    // Restored before any check, so geheim is searchable again even when a check below fails.
    QFile::setPermissions(src(QStringLiteral("geheim")), QFileDevice::Permissions(0x7755));
    // Status 1 marks a finished run with warnings: both unreadable sources are named, b.txt is
    // added, and nothing is deleted although -as is given.
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(QStringLiteral("secret.txt (Zugriff verweigert)")), qPrintable(run.err));
    QVERIFY(run.err.contains(QStringLiteral("geheim (Zugriff verweigert)")));
    QVERIFY(run.out.contains(QStringLiteral("Hinzugefügt: b.txt\n")));
    QVERIFY(!run.out.contains(QStringLiteral("Gelöscht")));

    QVERIFY(unzipTest(zip()).isEmpty());
    QString error;
    // Read with readWithPython, the archive still lists every entry, including the unreadable
    // secret.txt and geheim/x.txt; secret.txt keeps the hash of its old content.
    const auto entries = readWithPython(zip(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(entries.keys(), QStringList({"a.txt", "b.txt", "c.txt", "geheim/x.txt", "secret.txt"}));
    QCOMPARE(entries[QStringLiteral("secret.txt")].sha256, sha256Of("alter Inhalt\n"));
}

void TestWinrarFailures::notAZipIsLeftAlone_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>(
        "damageAt");                // -1: content as given; else a valid archive with one byte changed there
    QTest::addColumn<int>("cutTo"); // -1: whole; else the archive cut to this size
    QTest::newRow("random bytes") << randomBytes(5000, 1) << -1 << -1;
    QTest::newRow("empty file") << QByteArray() << -1 << -1;
    QTest::newRow("text") << QByteArray("Das ist kein Archiv.\n") << -1 << -1;
    // Cut to 60 bytes: a prefix of the archive that makeArchive() builds.
    QTest::newRow("cut archive") << QByteArray() << -1 << 60;
    // Byte 30 lies just past the 30-byte fixed part of the first local header, where the first
    // entry's name begins.
    QTest::newRow("damaged local header") << QByteArray() << 30 << -1;
}

void TestWinrarFailures::notAZipIsLeftAlone()
{
    QFETCH(QByteArray, content);
    QFETCH(int, damageAt);
    QFETCH(int, cutTo);
    // The two damage rows replace content with the real archive, then set byte damageAt to 'Z' or
    // cut the archive to cutTo bytes.
    if (damageAt >= 0 || cutTo >= 0) {
        makeArchive();
        content = readAll(zip());
        if (damageAt >= 0) {
            content[damageAt] = 'Z';
        } else {
            content.truncate(cutTo);
        }
    }
    // A new source file gives the update something to add, so any write to the archive would show.
    writeFile(src(QStringLiteral("neu.txt")), "neu", 1600000300);
    // The archive path now holds the row's content.
    writeFile(zip(), content);
    const RunResult run = runExe({"u", "-r", zip(), selection()});
    // Status 2 or 3 is accepted for a file that is not a readable ZIP; the message must name the
    // archive, stdout stays empty, the file keeps its bytes and no temporary file is left.
    QVERIFY2(run.status == 2 || run.status == 3, qPrintable(QString::number(run.status)));
    QVERIFY(run.err.contains(zip()));
    QVERIFY(run.out.isEmpty());
    QCOMPARE(readAll(zip()), content);
    QVERIFY(!QFile::exists(zip() + QStringLiteral(".tmp")));
}

void TestWinrarFailures::missingOrEmptyFolderChangesNothing()
{
    // With no archive yet, a missing source folder ends with status 10, and no archive is made.
    const RunResult none = runExe({"u", "-as", "-r", zip(), src(QStringLiteral("fehlt/*.*"))});
    QCOMPARE(none.status, 10);
    QVERIFY2(none.err.contains(QStringLiteral("wird nicht angelegt")), qPrintable(none.err));
    QVERIFY(!QFile::exists(zip()));

    makeArchive();
    const QByteArray before = readAll(zip());
    // leer is an existing folder with no files in it.
    QDir(src()).mkpath(QStringLiteral("leer"));
    // A missing folder, an empty folder and a mask that matches nothing each select nothing; with
    // -as that could drop every entry, so each run must end with status 10 and leave the archive
    // unchanged.
    for (const QString &source : {src(QStringLiteral("fehlt/*.*")), src(QStringLiteral("leer/*.*")),
                                  src(QStringLiteral("*.nichts"))}) {
        const RunResult run = runExe({"u", "-as", "-r", zip(), source});
        QCOMPARE(run.status, 10);
        QVERIFY(run.err.contains(QStringLiteral("bleibt unverändert")));
        QCOMPARE(readAll(zip()), before);
    }
    QVERIFY(!QFile::exists(zip() + QStringLiteral(".tmp")));
}

void TestWinrarFailures::secondRunOnSameArchiveIsRefused()
{
    makeArchive();
    const QByteArray before = readAll(zip());
    writeFile(src(QStringLiteral("neu.txt")), "neu", 1600000300);
    // Creates the temporary file a run would use and takes an exclusive flock on it, as another
    // run on the same archive would hold it.
    const int held =
        open(QFile::encodeName(zip() + QStringLiteral(".tmp")).constData(), O_RDWR | O_CREAT, 0600);
    QVERIFY(held >= 0);
    QCOMPARE(flock(held, LOCK_EX), 0);
    const RunResult run = runExe({"u", "-r", zip(), selection()});
    // Closing the descriptor releases the lock; the file itself stays.
    close(held);
    // Status 2, with a message about the other operation, and the archive unchanged.
    QCOMPARE(run.status, 2);
    QVERIFY(run.err.contains(QStringLiteral("anderen Vorgang")));
    QCOMPARE(readAll(zip()), before);
}

// Defines main() to run every private slot of TestWinrarFailures; the slot defined below is
// declared in the class, so it runs too.
QTEST_GUILESS_MAIN(TestWinrarFailures)
// An archive named after a source path with ":" cannot be made on an exFAT stick: the failure says why, not
// "Ungültiges Argument" or exfat-fuse's "Datei oder Verzeichnis nicht gefunden".
void TestWinrarFailures::archiveNameTheTargetRefuses()
{
    writeFile(src(QStringLiteral("a.txt")), "erste Datei\n", 1600000000);
    // The stick is set up under m_dir; when no exFAT target can be had, the test is skipped with
    // the reason from why().
    CaseInsensitiveFolder stick(m_dir->path());
    if (!stick.ready()) {
        QSKIP(qPrintable("no exFAT target: " + stick.why()));
    }
    const RunResult run =
        runExe({"u", "-r", stick.path() + QStringLiteral("/Termin 10:30~Backup.zip"), selection()});
    // Status 9, with a message that names ':' as the character the target refuses.
    QCOMPARE(run.status, 9);
    QVERIFY2(
        run.err.contains(QStringLiteral("(Der Zieldatenträger erlaubt das Zeichen \":\" in Namen nicht;")),
        qPrintable(run.err));
    // The stick holds no entries at all, hidden ones included, so neither an archive nor a
    // temporary file was left behind.
    QVERIFY(QDir(stick.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

#include "tst_winrar_failures.moc"
