// WinRar.exe updating archives for real: create, unchanged run, replace, delete, selection and names.
#include "tst_winrar_support.h"
#include "winrar/CommandLineOptions.h"
#include "winrar/SourceScan.h"
#include "winrar/ZipWriter.h"

#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <random>
#include <sstream>
#include <sys/stat.h>

using namespace winrartest;

// Tests the archiver end to end, mostly by running its executable through runExe and partly by
// calling runArchiver, scanSource and ZipWriter in-process. The init slot runs before each test
// function and makes a fresh temporary folder through ArchiveFolder, since src(), zip() and
// selection() all go through m_dir. A typical test builds a tree under src/, updates
// out/Sicherung.zip one or more times and reads it back with unzip, Python's zipfile and sometimes
// 7z. compareWithFolder then checks that the entries match the folder exactly. Most runs are also
// checked against the exact German summary lines the archiver prints, so a change in wording or in
// counts fails them.
class TestWinrarUpdate : public QObject, protected ArchiveFolder {
    Q_OBJECT
private slots:
    void init();
    void createUnchangedAndReplace();
    void oneEntryIsCountedAsOne();
    void deletesOnlyWithSync();
    void withoutRecursionOnlyTopLevel();
    void awkwardNamesLinksAndEmptyFolders();
    void archiveInsideSourceIsNeverAdded();
    void excludedPathsAndNames();
    void maskSelectsInProcess();
    void largeFilesStoreWhatDoesNotCompress();
    void storedModesAndArchiveMode_data();
    void storedModesAndArchiveMode();
    void progressCountsWhatIsWritten();
    void directorySetAsideIsWrittenTheSame();
    void filesChangedWhileArchived_data();
    void filesChangedWhileArchived();
    void fileThatBecameAFolderAndBack();
    void fileWrittenAgainInItsSecond();
    void walkOnThreadsKeepsItsOrder_data();
    void walkOnThreadsKeepsItsOrder();

private:
    void makeTree();
};

void TestWinrarUpdate::init()
{
    // QtTest calls init before every test function, so each one starts with an empty src/ and an
    // existing out/ folder; a failed temporary folder stops the test here.
    QVERIFY(makeFolder());
}

// Builds the tree most tests share: five files and one empty folder, six entries in all, which is
// where the expected "6 Einträge" comes from. Four of the files hold data. Each file gets its own
// whole-second mtime, so the time check in compareWithFolder has known values to compare.
void TestWinrarUpdate::makeTree()
{
    writeFile(src(QStringLiteral("a.txt")), textBytes(20), 1600000000);
    // A dot-file, so a selection of *.* has to pick up hidden names; compareWithFolder walks with
    // QDir::Hidden and would report it as missing.
    writeFile(src(QStringLiteral(".versteckt")), "hidden", 1600000001);
    // Seeded random bytes do not compress, and seed 1 gives the same 200,000 bytes on every run.
    writeFile(src(QStringLiteral("sub/b.bin")), randomBytes(200000, 1), 1600000003);
    // Above the whole-file limit: compressed in pieces.
    writeFile(src(QStringLiteral("sub/deep/c.txt")), textBytes(90000), 1600000005);
    // An empty file gets an entry but no data to compress, which the progress test counts on.
    writeFile(src(QStringLiteral("sub/leer.dat")), QByteArray(), 1600000007);
    // "leer" holds nothing, so it becomes an entry of its own ("leer/"); sub and sub/deep hold
    // files and so get no folder entries.
    QDir(src()).mkpath(QStringLiteral("leer"));
}

void TestWinrarUpdate::createUnchangedAndReplace()
{
    makeTree();
    // The first run, without -u, creates the archive because none exists yet.
    RunResult first = runExe({"u", "-r", zip(), selection()});
    QCOMPARE(first.status, 0);
    QVERIFY(first.out.contains(QStringLiteral("Hinzugefügt: sub/deep/c.txt\n")));
    QVERIFY(first.out.contains(QStringLiteral("erstellt: 6 Einträge.")));
    // Output lines end in a bare newline, with no carriage return.
    QVERIFY(!first.out.contains(QLatin1Char('\r')));
    QString mismatch = compareWithFolder(zip(), src(), true);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    // The raw bytes are kept so the next check can prove that an unchanged run leaves the archive
    // file untouched, not just its entries.
    const QByteArray before = readAll(zip());
    const RunResult second = runExe({"u", "-u", "-r", zip(), selection()});
    QCOMPARE(second.status, 0);
    QCOMPARE(second.out, QStringLiteral("Archiv %1 ist aktuell: 6 Einträge unverändert.\n").arg(zip()));
    QCOMPARE(readAll(zip()), before);

    // b.bin gets new content and a later time (1600000100 > 1600000003), so even -u takes it.
    writeFile(src(QStringLiteral("sub/b.bin")), randomBytes(150000, 2), 1600000100);
    // a.txt gets a time earlier than its archived 1600000000, which -u must ignore.
    writeFile(src(QStringLiteral("a.txt")), "older content, older time", 1500000000);
    const RunResult third = runExe({"u", "-u", "-r", zip(), selection()});
    QCOMPARE(third.status, 0);
    // Only b.bin counts as replaced: 0 added + 1 replaced + 0 deleted + 5 unchanged = the 6
    // entries.
    QCOMPARE(third.out,
             QStringLiteral("Ersetzt: sub/b.bin\nArchiv %1 aktualisiert: 0 hinzugefügt, 1 ersetzt, "
                            "0 gelöscht, 5 unverändert.\n")
                 .arg(zip()));
    // With -u an older file is not taken: its entry keeps the archived content.
    QString error;
    auto entries = readWithPython(zip(), &error);
    QCOMPARE(entries[QStringLiteral("a.txt")].sha256, sha256Of(textBytes(20)));
    QCOMPARE(entries[QStringLiteral("sub/b.bin")].sha256, sha256Of(randomBytes(150000, 2)));
    QVERIFY(unzipTest(zip()).isEmpty());
    // The update must not leave a scratch file beside the archive.
    QVERIFY(!QFile::exists(zip() + QStringLiteral(".tmp")));

    // Without it, an older file is an earlier version put back, and the copy takes it too.
    const RunResult fourth = runExe({"u", "-r", zip(), selection()});
    QCOMPARE(fourth.status, 0);
    // Without -u, a.txt is replaced because its time differs, even though it is earlier.
    QCOMPARE(fourth.out, QStringLiteral("Ersetzt: a.txt\nArchiv %1 aktualisiert: 0 hinzugefügt, 1 ersetzt, "
                                        "0 gelöscht, 5 unverändert.\n")
                             .arg(zip()));
    entries = readWithPython(zip(), &error);
    QCOMPARE(entries[QStringLiteral("a.txt")].sha256, sha256Of("older content, older time"));
    mismatch = compareWithFolder(zip(), src(), true);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // After the replacement, a further run finds all six entries current.
    QCOMPARE(runExe({"u", "-r", zip(), selection()}).out,
             QStringLiteral("Archiv %1 ist aktuell: 6 Einträge unverändert.\n").arg(zip()));
}

void TestWinrarUpdate::deletesOnlyWithSync()
{
    makeTree();
    QCOMPARE(runExe({"u", "-r", zip(), selection()}).status, 0);
    QVERIFY(QFile::remove(src(QStringLiteral("a.txt"))));
    QVERIFY(QDir(src(QStringLiteral("sub/deep"))).removeRecursively());

    // Without -as, entries whose source files were removed stay in the archive.
    const RunResult keep = runExe({"u", "-r", zip(), selection()});
    QCOMPARE(keep.status, 0);
    QString error;
    QVERIFY(readWithPython(zip(), &error).contains(QStringLiteral("a.txt")));

    // -as deletes entries that have no source any more; sub/deep/c.txt goes because its whole
    // folder was removed.
    const RunResult sync = runExe({"u", "-u", "-as", "-r", zip(), selection()});
    QCOMPARE(sync.status, 0);
    QVERIFY(sync.out.contains(QStringLiteral("Gelöscht: a.txt\n")));
    QVERIFY(sync.out.contains(QStringLiteral("Gelöscht: sub/deep/c.txt\n")));
    // compareWithFolder also reports leftover entries, so this checks that nothing of sub/deep
    // stays.
    const QString mismatch = compareWithFolder(zip(), src(), true);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestWinrarUpdate::withoutRecursionOnlyTopLevel()
{
    makeTree();
    // Without -r only top-level files are taken; compareWithFolder with recurse false expects no
    // folder entries at all, not even "leer/".
    QCOMPARE(runExe({"u", zip(), selection()}).status, 0);
    const QString mismatch = compareWithFolder(zip(), src(), false);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // With -as and -r afterwards, the whole archive follows the new selection.
    QCOMPARE(runExe({"u", "-as", "-r", zip(), selection()}).status, 0);
    const QString all = compareWithFolder(zip(), src(), true);
    QVERIFY2(all.isEmpty(), qPrintable(all));
}

void TestWinrarUpdate::awkwardNamesLinksAndEmptyFolders()
{
    // File names that hold spaces, umlauts, quotes, shell characters or a leading dash, and one
    // folder with an umlaut; they are found by the walk and are never given as arguments.
    const QStringList names = {QStringLiteral("mit Leerzeichen.txt"),
                               QStringLiteral("Ärger über Öl.txt"),
                               QStringLiteral("\"zitiert\" 'einfach'.txt"),
                               QStringLiteral("-r"),
                               QStringLiteral("-as.txt"),
                               QStringLiteral("a & b; $(x) `y`.txt"),
                               QStringLiteral("Ordner mit Ü/-innen.txt")};
    // Each file gets the next second, so no two times match.
    qint64 time = 1610000000;
    for (const QString &name : names) {
        writeFile(src(name), name.toUtf8(), time++);
    }
    QDir(src()).mkpath(QStringLiteral("leer ganz/und tiefer"));
    // A relative link to a file, a link to a folder and a dangling absolute link; all three must
    // be archived as links.
    QVERIFY(QFile::link(QStringLiteral("Ärger über Öl.txt"), src(QStringLiteral("verweis"))));
    QVERIFY(QFile::link(QStringLiteral("Ordner mit Ü"), src(QStringLiteral("ordnerverweis"))));
    QVERIFY(QFile::link(QStringLiteral("/nirgendwo/da"), src(QStringLiteral("kaputt"))));

    const RunResult run = runExe({"u", "-r", zip(), selection()});
    QCOMPARE(run.status, 0);
    const QString mismatch = compareWithFolder(zip(), src(), true);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QString error;
    const auto entries = readWithPython(zip(), &error);
    // Bit 0x800 of the ZIP general-purpose flags marks a name stored as UTF-8.
    QVERIFY(entries[QStringLiteral("Ärger über Öl.txt")].flags & 0x800);
    // The link to a folder is stored as a link, and the folder it points to is not followed.
    QVERIFY(S_ISLNK(entries[QStringLiteral("ordnerverweis")].mode));
    QVERIFY(!entries.contains(QStringLiteral("ordnerverweis/-innen.txt")));
    // Only the innermost empty folder gets an entry, because "leer ganz/" is implied by the entry
    // below it.
    QVERIFY(entries.contains(QStringLiteral("leer ganz/und tiefer/")));
    QVERIFY(!entries.contains(QStringLiteral("leer ganz/")));

    // 7z too: the test command installs it, so a missing one fails the test.
    const QString sevenZip = sevenZipTest(zip());
    // 7z is a third reader, and it must also pass without warnings.
    QVERIFY2(sevenZip.isEmpty(), qPrintable(sevenZip));
}

void TestWinrarUpdate::archiveInsideSourceIsNeverAdded()
{
    makeTree();
    // The archive is created inside the very folder it archives.
    const QString inside = src(QStringLiteral("Sicherung.zip"));
    QCOMPARE(runExe({"u", "-r", inside, selection()}).status, 0);
    writeFile(src(QStringLiteral("neu.txt")), "neu", 1620000000);
    // In the second run the archive is an existing file of the source, so this checks that it is
    // left out both as an addition and as a deletion candidate under -as.
    const RunResult again = runExe({"u", "-as", "-r", inside, selection()});
    QCOMPARE(again.status, 0);
    // startsWith proves that neu.txt is the only line before the summary: no "Hinzugefügt" line
    // for the archive itself.
    QVERIFY(again.out.startsWith(QStringLiteral("Hinzugefügt: neu.txt\nArchiv")));
    // The archive is on the skip list because the folder has it but its entries must not.
    const QString mismatch = compareWithFolder(inside, src(), true, {QStringLiteral("Sicherung.zip")});
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestWinrarUpdate::excludedPathsAndNames()
{
    // A backup target inside the source, named by its path and through a link, and a name pattern.
    makeTree();
    // A folder excluded by its path with a trailing slash.
    writeFile(src(QStringLiteral("Ziel/alt.zip")), "altes Archiv", 1600000010);
    writeFile(src(QStringLiteral("sub/Kopie/alt.zip")), "Kopie", 1600000011);
    writeFile(src(QStringLiteral("sub/x.TMP")), "tmp", 1600000012);
    // The link named kopie lies outside src and points at sub/Kopie, so the -X exclusion only
    // works if the target of the link is matched.
    QVERIFY(QFile::link(src(QStringLiteral("sub/Kopie")), m_dir->filePath(QStringLiteral("kopie"))));
    // "-x*.tmp" must match "x.TMP" in spite of the case, and "-x" on a path that does not exist
    // must not make the run fail.
    const RunResult run =
        runExe({"u", "-r", "-x" + src(QStringLiteral("Ziel/")), "-X" + m_dir->filePath("kopie"), "-x*.tmp",
                "-x" + m_dir->filePath("fehlt"), zip(), selection()});
    QCOMPARE(run.status, 0);
    // The skip list names everything excluded, so compareWithFolder requires all the rest and no
    // more.
    const QString mismatch = compareWithFolder(
        zip(), src(), true, {"Ziel", "Ziel/alt.zip", "sub/Kopie", "sub/Kopie/alt.zip", "sub/x.TMP"});
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch)); // nothing excluded is in it, everything else is
}

void TestWinrarUpdate::maskSelectsInProcess()
{
    makeTree();
    writeFile(src(QStringLiteral("sub/GROSS.TXT")), "upper", 1620000000);
    std::ostringstream out, err;
    const std::vector<std::string> args = {"u", "-r", zip().toStdString(), (src() + "*.txt").toStdString()};
    // runArchiver is the same entry point as the executable but runs in this process, writing its
    // messages to the given streams.
    QCOMPARE(winrar::runArchiver(args, out, err), winrar::ExitStatus::Success);
    QVERIFY(err.str().empty());
    QString error;
    const QStringList names = readWithPython(zip(), &error).keys();
    // QMap sorts its keys, and "sub/GROSS.TXT" comes before "sub/deep/c.txt" because 'G' (0x47) is
    // less than 'd' (0x64). The mask *.txt matches GROSS.TXT in spite of the case and leaves out
    // .versteckt, b.bin, leer.dat and "leer/".
    QCOMPARE(names, QStringList({"a.txt", "sub/GROSS.TXT", "sub/deep/c.txt"}));
}

void TestWinrarUpdate::largeFilesStoreWhatDoesNotCompress()
{
    // Above the whole-file limit, each piece is deflated or stored on its own; both kinds join in one entry.
    const QByteArray random = randomBytes(5 << 20, 9);
    const QByteArray text = textBytes(60000);
    writeFile(src(QStringLiteral("video.bin")), random, 1600000000);
    // 3 << 19 is 1.5 MiB of random bytes followed by text, so one entry holds pieces that do not
    // compress and pieces that do.
    writeFile(src(QStringLiteral("gemischt.bin")), random.left(3 << 19) + text, 1600000001);
    QCOMPARE(runExe({"u", "-r", zip(), selection()}).status, 0);
    const QString mismatch = compareWithFolder(zip(), src(), true);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // Stored costs a few bytes per 64 KiB block; the text part still shrinks.
    const qint64 size = QFileInfo(zip()).size();
    // 5 MiB + 1.5 MiB = 6,815,744 bytes that cannot get smaller, so the archive must be larger
    // than this.
    const qint64 randomPart = random.size() + (3 << 19);
    // The upper bound requires the text part to shrink to under half its size.
    QVERIFY2(size > randomPart && size < randomPart + text.size() / 2, qPrintable(QString::number(size)));
}

void TestWinrarUpdate::storedModesAndArchiveMode_data()
{
    QTest::addColumn<int>("umaskBits");
    QTest::addColumn<int>("existingMode"); // 0: no archive yet
    QTest::addColumn<int>("archiveMode");
    // A new archive is always 0600, whatever the umask of the process.
    QTest::newRow("new, usual umask") << 022 << 0 << 0600;
    QTest::newRow("new, no umask") << 0 << 0 << 0600;
    QTest::newRow("new, strict umask") << 077 << 0 << 0600;
    // An existing archive keeps the mode it already had (0644 here).
    QTest::newRow("existing keeps its mode") << 022 << 0644 << 0644;
}

void TestWinrarUpdate::storedModesAndArchiveMode()
{
    QFETCH(int, umaskBits);
    QFETCH(int, existingMode);
    QFETCH(int, archiveMode);
    writeFile(src(QStringLiteral("geheim.txt")), "geheim", 1600000000);
    writeFile(src(QStringLiteral("setuid")), "#!/bin/sh\n", 1600000001);
    writeFile(src(QStringLiteral("setgid")), "#!/bin/sh\n", 1600000002);
    QVERIFY(QDir(src()).mkpath(QStringLiteral("klebrig")));
    // The source files get modes with set-user-ID, set-group-ID and sticky bits, which must not
    // reach the stored modes.
    QCOMPARE(::chmod(QFile::encodeName(src(QStringLiteral("geheim.txt"))).constData(), 0600), 0);
    QCOMPARE(::chmod(QFile::encodeName(src(QStringLiteral("setuid"))).constData(), 04755), 0);
    QCOMPARE(::chmod(QFile::encodeName(src(QStringLiteral("setgid"))).constData(), 02750), 0);
    QCOMPARE(::chmod(QFile::encodeName(src(QStringLiteral("klebrig"))).constData(), 01777), 0);
    if (existingMode != 0) {
        writeFile(src(QStringLiteral("alt.txt")), "alt", 1500000000);
        // Creates the archive from alt.txt alone and then sets its mode, so the main run updates
        // an existing file.
        QCOMPARE(runExe({"u", "-r", zip(), src(QStringLiteral("alt.txt"))}).status, 0);
        QCOMPARE(::chmod(QFile::encodeName(zip()).constData(), static_cast<mode_t>(existingMode)), 0);
    }

    // The lambda runs in the child before exec, so only the archiver's process gets this umask.
    const RunResult run =
        runExe({"u", "-r", zip(), selection()}, [umaskBits] { ::umask(static_cast<mode_t>(umaskBits)); });

    QCOMPARE(run.status, 0);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(zip()).constData(), &st), 0);
    // Masking with 07777 keeps the special bits, so a set-ID or sticky bit on the archive would
    // fail the comparison.
    QCOMPARE(st.st_mode & 07777, static_cast<mode_t>(archiveMode));
    QString error;
    const auto entries = readWithPython(zip(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(entries[QStringLiteral("geheim.txt")].mode, uint(S_IFREG | 0600));
    // 04755 is stored as 0755, 02750 as 0750 and 01777 as 0777: the special bits are dropped and
    // the permission bits kept.
    QCOMPARE(entries[QStringLiteral("setuid")].mode, uint(S_IFREG | 0755));
    QCOMPARE(entries[QStringLiteral("setgid")].mode, uint(S_IFREG | 0750));
    QCOMPARE(entries[QStringLiteral("klebrig/")].mode, uint(S_IFDIR | 0777));
    // unzip's listing shows the modes it would restore: no set-ID or sticky bit among them.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z"), zip()});
    QVERIFY2(unzip.waitForFinished(60000), qPrintable(unzip.errorString()));
    // (its first line names the archive, whose random folder name may hold "-wt")
    const QString output = QString::fromUtf8(unzip.readAllStandardOutput());
    // Everything from the first newline on, which skips the line naming the archive.
    const QString listing = output.mid(output.indexOf(QLatin1Char('\n')));
    QVERIFY2(listing.contains(QStringLiteral("-rwxr-xr-x")) &&
                 listing.contains(QStringLiteral("-rwxr-x---")) &&
                 listing.contains(QStringLiteral("drwxrwxrwx")),
             qPrintable(listing));
    // "rws" and "r-s" are set-ID bits with execute, "rwS" a set-ID bit without it, and "rwt" and
    // "-wt" sticky bits.
    for (const char *setBit : {"rws", "r-s", "rwS", "rwt", "-wt"}) {
        QVERIFY2(!listing.contains(QLatin1String(setBit)), qPrintable(listing));
    }
}

// The progress counts: the files with data (an empty file needs no compressing) and their bytes, all written
// by the end; each update counts its own plan.
void TestWinrarUpdate::progressCountsWhatIsWritten()
{
    makeTree();
    // Each call runs a full update in-process and reports into the ArchiveProgress it is given, so
    // every run is counted apart.
    const auto update = [this](winrar::ArchiveProgress &counts) {
        winrar::UpdateOptions options;
        options.progress = &counts;
        std::ostringstream out, err;
        const std::vector<std::string> args = {"u", "-r", zip().toStdString(), selection().toStdString()};
        return winrar::runArchiver(args, out, err, options);
    };
    winrar::ArchiveProgress first;
    // Before a run nothing is planned, so the total is not known yet.
    QVERIFY(!first.record().totalKnown);
    QCOMPARE(update(first), winrar::ExitStatus::Success);
    // textBytes(20), 6 bytes of "hidden", 200,000 bytes of b.bin and textBytes(90000); leer.dat
    // adds 0 bytes and is not counted as a file.
    const qint64 bytes = textBytes(20).size() + 6 + 200000 + textBytes(90000).size();
    // Both file counts are 4 and both byte counts are the sum above, so by the end everything
    // planned was also written, and the total is known.
    QVERIFY(first.record() == (progress::Record{4, 4, std::uint64_t(bytes), std::uint64_t(bytes), true}));

    writeFile(src(QStringLiteral("sub/b.bin")), randomBytes(1000, 3), 1600000100);
    winrar::ArchiveProgress second;
    QCOMPARE(update(second), winrar::ExitStatus::Success);
    // Only b.bin is replaced, now with 1000 bytes, so the plan is 1 file of 1000 bytes.
    QVERIFY(second.record() == (progress::Record{1, 1, 1000, 1000, true}));

    winrar::ArchiveProgress third;
    QCOMPARE(update(third), winrar::ExitStatus::Success);
    // Nothing to write: no plan to count.
    QCOMPARE(third.record().filesDone, std::uint64_t(0));
    QCOMPARE(third.record().bytesDone, std::uint64_t(0));
}

// The central records set aside into the scratch file whenever they pass a few bytes give the same archive as
// records kept in memory, and it reads back whole.
void TestWinrarUpdate::directorySetAsideIsWrittenTheSame()
{
    // Writes 300 stored entries straight through AtomicArchive and ZipWriter, in the order open,
    // openExisting, beginWrite, the entries, finish, commit. centralLimit is the size at which the
    // central records go to the scratch file.
    const auto writeArchive = [](const QString &path, std::size_t centralLimit) {
        winrar::AtomicArchive file(path.toStdString(), nullptr);
        QVERIFY(file.isOpen() && file.openExisting() && file.beginWrite());
        winrar::ZipWriter writer(file, centralLimit);
        // The names spread over folders d0 to d6 (i % 7), each with a distinct mtime.
        for (int i = 0; i < 300; ++i) {
            // appended, not joined with +: GCC 12 at -O3 warns falsely (-Wrestrict) on the joined form
            std::string name = "d";
            name += std::to_string(i % 7);
            name += "/Datei ";
            name += std::to_string(i);
            name += ".txt";
            const std::string data = "Inhalt " + std::to_string(i);
            winrar::EntryRecord entry;
            entry.name = name;
            entry.mode = S_IFREG | 0640;
            entry.mtime = 1600000000 + i;
            QVERIFY(writer.writeStored(entry, data));
        }
        QVERIFY(writer.finish() && file.commit());
    };
    const QString inMemory = m_dir->filePath(QStringLiteral("out/speicher.zip"));
    // A limit of 1 MiB keeps all 300 central records in memory.
    writeArchive(inMemory, 1 << 20);
    // A limit of 100 bytes sets the records aside after the first few.
    writeArchive(zip(), 100);
    // Both ways must give byte-identical files.
    QCOMPARE(readAll(zip()), readAll(inMemory));
    QVERIFY(unzipTest(zip()).isEmpty());
    QString error;
    const auto entries = readWithPython(zip(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(entries.size(), qsizetype(300));
    // 299 % 7 = 5, so the last entry written is d5/Datei 299.txt.
    const ZipEntry last = entries[QStringLiteral("d5/Datei 299.txt")];
    QCOMPARE(last.sha256, sha256Of("Inhalt 299"));
    QCOMPARE(last.mtime, qint64(1600000299));
    // 0100640 is S_IFREG | 0640, as set on every entry.
    QCOMPARE(last.mode, uint(0100640));
}

// A file that changes after the walk, read when the writing has begun: the first write pauses the writer
// while the pipeline has read no further than the large file before it (a budget of one piece).
void TestWinrarUpdate::filesChangedWhileArchived_data()
{
    // 0: removed, 1: cut to half, 2: grown, 3: rewritten at its size, 4: the same within the second the walk
    // saw, 5: the same with that time put back
    QTest::addColumn<int>("change");
    // Every row exits with status 1.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("archived"); // its content in the archive; empty: not archived
    QTest::addColumn<QString>("warning");
    const QByteArray content = textBytes(50);
    // The file is removed before it is read, so it has no entry, and the others are still
    // archived.
    QTest::newRow("vanished") << 0 << 1 << QByteArray() << QStringLiteral("nicht lesbar, nicht gesichert:");
    // The half that remains is archived.
    QTest::newRow("shrank") << 1 << 1 << content.left(content.size() / 2)
                            << QStringLiteral("Datei wurde beim Lesen kürzer");
    // what the walk saw, cut there, and then what was read: neither may be what the file is or was
    const QString changedLine = QStringLiteral("Datei änderte sich beim Lesen, gesichert wie gelesen:");
    // The file grew by "mehr", but only the size the walk saw is archived, which is the original
    // content.
    QTest::newRow("grew") << 2 << 1 << content << changedLine;
    // "ANDERS" overwrites the first six bytes, so the size stays the same and only the content
    // differs.
    const QByteArray rewritten = QByteArray(content).replace(0, 6, "ANDERS");
    QTest::newRow("rewritten") << 3 << 1 << rewritten << changedLine;
    // Rows 4 and 5 differ from row 3 only in the time set after the rewrite.
    QTest::newRow("rewritten within the second") << 4 << 1 << rewritten << changedLine;
    QTest::newRow("rewritten, time put back") << 5 << 1 << rewritten << changedLine;
}

void TestWinrarUpdate::filesChangedWhileArchived()
{
    QFETCH(int, change);
    QFETCH(int, status);
    QFETCH(QByteArray, archived);
    QFETCH(QString, warning);
    // The 5 MiB file sorts first, so with the budget below the pipeline is still on it when the
    // first write happens.
    writeFile(src(QStringLiteral("a-gross.bin")), randomBytes(5 << 20, 4), 1600000000);
    const QByteArray content = textBytes(50);
    const QString changed = src(QStringLiteral("b-klein.txt"));
    writeFile(changed, content, 1600000001);
    writeFile(src(QStringLiteral("c-danach.txt")), "danach", 1600000002);

    winrar::UpdateOptions options;
    // 3 << 20 is 3 MiB, less than the large file, which limits how far reading runs ahead of
    // writing.
    options.memoryBudget = 3 << 20;
    // Runs once, when the archiver begins writing, and changes b-klein.txt at that point.
    options.onFirstWrite = [&] {
        QFile file(changed);
        if (change == 0) {
            QVERIFY(file.remove());
        } else if (change == 1) {
            QVERIFY(file.resize(content.size() / 2));
        } else if (change == 2) {
            QVERIFY(file.open(QIODevice::Append));
            file.write("mehr");
        } else {
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.write("ANDERS");
            file.close();
            const long nanos = change == 4 ? 500000000 : 0;
            // times[0] is the access time and times[1] the modification time. Row 3 moves the
            // mtime to 1600000100, row 4 keeps second 1600000001 with 0.5 s added, and row 5 puts
            // back exactly 1600000001.0.
            const timespec times[2] = {{1600000001, nanos}, {change == 3 ? 1600000100 : 1600000001, nanos}};
            QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(changed).constData(), times, 0), 0);
        }
    };
    std::ostringstream out, err;
    const std::vector<std::string> args = {"u", "-r", zip().toStdString(), selection().toStdString()};
    // The ExitStatus is compared as an int with the status column of the row.
    QCOMPARE(static_cast<int>(winrar::runArchiver(args, out, err, options)), status);
    QVERIFY2(QString::fromStdString(err.str()).contains(warning), err.str().c_str());

    QString error;
    const auto entries = readWithPython(zip(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The entry exists exactly when the row expects archived content.
    QCOMPARE(entries.contains(QStringLiteral("b-klein.txt")), !archived.isEmpty());
    if (!archived.isEmpty()) {
        QCOMPARE(entries[QStringLiteral("b-klein.txt")].sha256, sha256Of(archived));
    }
    // The files before and after the changed one are archived whole whatever happened to it.
    QCOMPARE(entries[QStringLiteral("c-danach.txt")].sha256, sha256Of("danach"));
    QCOMPARE(entries[QStringLiteral("a-gross.bin")].size, qint64(5 << 20));
    // In rows 2 to 5 the file still exists and differs from what was archived.
    if (change >= 2) {
        // the next run packs it again, as it is now
        const RunResult next = runExe({"u", "-r", zip(), selection()});
        QCOMPARE(next.status, 0);
        // The default run, without -u, replaces the entry, and its content must then match the
        // file on disk.
        QVERIFY2(next.out.contains(QStringLiteral("Ersetzt: b-klein.txt\n")), qPrintable(next.out));
        QCOMPARE(readWithPython(zip(), &error)[QStringLiteral("b-klein.txt")].sha256,
                 sha256Of(readAll(changed)));
    }
}

// A file written again after a run, within the second its entry records: the entry's time tells nothing, its
// size or the nanoseconds it keeps do. The copy, which compares the nanoseconds, took the new content, so the
// archive must too.
void TestWinrarUpdate::fileWrittenAgainInItsSecond()
{
    const QString brief = src(QStringLiteral("brief.txt"));
    writeFile(src(QStringLiteral("anderes.txt")), "bleibt", 1600000000);
    // Every write puts the mtime back to second 1600000000, so only the size or the nanoseconds
    // tell the versions apart.
    const auto write = [&](const QByteArray &content, long nanos) {
        writeFile(brief, content, 1600000000);
        const timespec times[2] = {{1600000000, nanos}, {1600000000, nanos}};
        QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(brief).constData(), times, 0), 0);
    };
    // The first version is at 0.1 s within the second.
    write("Version eins", 100000000);
    QCOMPARE(runExe({"u", "-r", zip(), selection()}).status, 0);

    const QString replaced =
        QStringLiteral("Ersetzt: brief.txt\nArchiv %1 aktualisiert: 0 hinzugefügt, 1 ersetzt, 0 gelöscht, 1 "
                       "unverändert.\n")
            .arg(zip());
    struct Step {
        QByteArray content;
        long nanos;
    };
    // same size, later in the second; another size at the same time
    for (const Step &step : {Step{"Version zwei", 600000000}, Step{"Fassung drei!", 600000000}}) {
        write(step.content, step.nanos);
        const RunResult run = runExe({"u", "-r", zip(), selection()});
        QCOMPARE(run.status, 0);
        // Each step must replace brief.txt, while anderes.txt stays unchanged.
        QCOMPARE(run.out, replaced);
        QString error;
        QCOMPARE(readWithPython(zip(), &error)[QStringLiteral("brief.txt")].sha256, sha256Of(step.content));
    }
    const RunResult unchanged = runExe({"u", "-r", zip(), selection()});
    // With nothing written again, both entries count as current.
    QCOMPARE(unchanged.out, QStringLiteral("Archiv %1 ist aktuell: 2 Einträge unverändert.\n").arg(zip()));
}

void TestWinrarUpdate::oneEntryIsCountedAsOne()
{
    writeFile(src(QStringLiteral("brief.txt")), "Brief", 1600000000);
    // A count of one uses the singular "Eintrag", both when creating, when finding the archive
    // current and when testing.
    QVERIFY(runExe({"u", "-r", zip(), selection()}).out.endsWith(QStringLiteral(" erstellt: 1 Eintrag.\n")));
    QCOMPARE(runExe({"u", "-r", zip(), selection()}).out,
             QStringLiteral("Archiv %1 ist aktuell: 1 Eintrag unverändert.\n").arg(zip()));
    // The "t" command tests the archive and reports the entries it checked.
    QVERIFY(runExe({"t", zip()}).out.contains(QStringLiteral(": 1 Eintrag geprüft")));
}

// A file replaced by a folder of its name, and a folder by a file: their old entries would stand beside the
// new ones, and unzip and Python's zipfile would stop at the new ones.
void TestWinrarUpdate::fileThatBecameAFolderAndBack()
{
    // Notizen starts as a file and becomes a folder, and Ordner starts as a folder and becomes a
    // file.
    writeFile(src(QStringLiteral("Notizen")), "die alte Notiz", 1600000000);
    writeFile(src(QStringLiteral("Ordner/o.txt")), "o", 1600000000);
    writeFile(src(QStringLiteral("bleibt.txt")), "b", 1600000000);
    QCOMPARE(runExe({"u", "-r", zip(), selection()}).status, 0);
    QVERIFY(QFile::remove(src(QStringLiteral("Notizen"))));
    writeFile(src(QStringLiteral("Notizen/januar.txt")), "neu", 1600000100);
    QVERIFY(QDir(src(QStringLiteral("Ordner"))).removeRecursively());
    writeFile(src(QStringLiteral("Ordner")), "jetzt eine Datei", 1600000100);

    const RunResult run = runExe({"u", "-r", zip(), selection()});

    // Status 1 here comes with the warnings below, while the archive still matches the folder.
    QCOMPARE(run.status, 1);
    for (const char *name : {"Notizen", "Ordner/o.txt"}) {
        // Each old entry in the way gets its own deletion warning naming what now stands at its
        // place.
        QVERIFY2(run.err.contains(
                     QStringLiteral("Warnung: Gelöscht: %1 (in der Quelle steht an seiner Stelle").arg(name)),
                 qPrintable(run.err));
    }
    const QString mismatch = compareWithFolder(zip(), src(), true);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QProcess unzip;
    // A real extraction into a fresh folder must get through both changed names.
    unzip.start(QStringLiteral("unzip"),
                {QStringLiteral("-q"), QStringLiteral("-d"), m_dir->filePath("entpackt"), zip()});
    QVERIFY(unzip.waitForFinished(60000));
    QCOMPARE(unzip.exitCode(), 0);
    QCOMPARE(readAll(m_dir->filePath("entpackt/Notizen/januar.txt")), QByteArray("neu"));
    QCOMPARE(readAll(m_dir->filePath("entpackt/Ordner")), QByteArray("jetzt eine Datei"));

    // The archive of a folder's own files, as with an archive per subfolder: "Notizen" is now a subfolder,
    // which has an archive of its own.
    writeFile(src(QStringLiteral("Akte")), "die alte Akte", 1600000000);
    QCOMPARE(runExe({"u", zip(), selection()}).status, 0);
    QVERIFY(QFile::remove(src(QStringLiteral("Akte"))));
    writeFile(src(QStringLiteral("Akte/neu.txt")), "neu", 1600000100);
    // Without -r the new folder Akte is not entered, yet its old file entry is still deleted with
    // a warning.
    const RunResult flat = runExe({"u", zip(), selection()});
    QCOMPARE(flat.status, 1);
    QVERIFY2(flat.err.contains(QStringLiteral("Warnung: Gelöscht: Akte (")), qPrintable(flat.err));
    QString error;
    // Neither the file entry nor anything else named "Akte" remains.
    QVERIFY(!readWithPython(zip(), &error).contains(QStringLiteral("Akte")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// The walk on several threads selects what it selects on one, in the same order: names sorted within each
// folder, a subfolder's content at its place, its problems and skipped things too.
void TestWinrarUpdate::walkOnThreadsKeepsItsOrder_data()
{
    QTest::addColumn<unsigned>("threads");
    QTest::newRow("one") << 1u;
    QTest::newRow("two") << 2u;
    QTest::newRow("eight") << 8u;
}

void TestWinrarUpdate::walkOnThreadsKeepsItsOrder()
{
    QFETCH(unsigned, threads);
    // 40 files spread by i % 5 over o0 to o4 and by i % 3 over u0 to u2, for example i = 7 in
    // o2/u1/f7.txt.
    for (int i = 0; i < 40; ++i) {
        writeFile(src(QStringLiteral("o%1/u%2/f%3.txt").arg(i % 5).arg(i % 3).arg(i)), QByteArray(i, 'x'));
    }
    writeFile(src(QStringLiteral("m.txt")), "m");
    writeFile(src(QStringLiteral("o2/z.txt")), "z");
    QVERIFY(QDir(src()).mkpath(QStringLiteral("o1/leer")));
    QVERIFY(QFile::link(QStringLiteral("../m.txt"), src(QStringLiteral("o3/verweis"))));
    // A FIFO is neither a file, a folder nor a link, so the walk lists it in skipped rather than
    // in items.
    QCOMPARE(::mkfifo(QFile::encodeName(src(QStringLiteral("o4/rohr"))).constData(), 0600), 0);

    // The source root as bytes with the mask "*"; only the thread count varies between rows.
    winrar::ScanRequest request{QFile::encodeName(src()).toStdString(), "*", true, {}, {}, nullptr};
    request.threads = threads;
    const winrar::ScanResult scan = winrar::scanSource(request);
    QStringList walked;
    for (const winrar::SourceItem &item : scan.items) {
        // nameOf and linkTargetOf are turned into std::string before being converted to QString.
        walked << QString::fromStdString(std::string(scan.nameOf(item)));
        if (item.kind == winrar::SourceItem::Link) {
            walked.last() +=
                QStringLiteral(" -> ") + QString::fromStdString(std::string(scan.linkTargetOf(item)));
        }
    }
    QStringList expected;
    for (int folder = 0; folder < 5; ++folder) {
        // "leer" sorts before "u0", so o1's empty folder comes first in o1.
        if (folder == 1) {
            expected << QStringLiteral("o1/leer/");
        }
        for (int sub = 0; sub < 3; ++sub) {
            QStringList files;
            for (int i = 0; i < 40; ++i) {
                // For folder 1 and sub 0 this picks i = 6, 21 and 36.
                if (i % 5 == folder && i % 3 == sub) {
                    files << QStringLiteral("o%1/u%2/f%3.txt").arg(folder).arg(sub).arg(i);
                }
            }
            // The sort is by string, so those become f21.txt, f36.txt, f6.txt, which is the order
            // the walk must give.
            files.sort();
            expected << files;
        }
        if (folder == 2) {
            // "z.txt" sorts after the u folders and their contents.
            expected << QStringLiteral("o2/z.txt");
        }
        if (folder == 3) {
            // "verweis" also sorts after "u2", and its target text is shown as stored.
            expected << QStringLiteral("o3/verweis -> ../m.txt");
        }
    }
    // "m.txt" sorts before all the "o" folders.
    expected.prepend(QStringLiteral("m.txt"));
    QCOMPARE(walked, expected);
    // The skipped FIFO is reported by its full encoded path.
    QCOMPARE(scan.skipped,
             std::vector<std::string>{QFile::encodeName(src(QStringLiteral("o4/rohr"))).toStdString()});
    QVERIFY(!scan.cancelled);
    // No folder of the source failed to read.
    QCOMPARE(scan.folderError, 0);
}

QTEST_GUILESS_MAIN(TestWinrarUpdate)
#include "tst_winrar_update.moc"
