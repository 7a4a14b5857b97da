/*
 * Checks LinuxFileSystem against real files in temporary folders: existence, one-level folder
 * creation, removal, modification times, subfolder lists, line-by-line writing, link resolution,
 * entries two trees share, and names a case-insensitive target takes for one. Mount checks run in
 * two layers: mountpoints' functions get fstab and mountinfo texts built in the test, then
 * LinuxFileSystem reads an fstab written to disk together with the system's own mount table. Slots
 * that touch the disk each make their own QTemporaryDir, so they share no state and may run in any
 * order.
 */
#include "MyTools/LinuxFileSystem.h"
#include "MyTools/MountPoints.h"
#include "MyTools/PathBytes.h"
#include "common/CaseInsensitiveFolder.h"

#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>

class TestLinuxFileSystem : public QObject {
    Q_OBJECT

private slots:
    void existenceAndRemoval();
    void modificationTime();
    void subdirectories();
    void writeLines();
    void resolvedPathFollowsLinks();
    void sharedEntriesTakeLinksAsThey();
    void takenForOneOnATargetThatIgnoresCase();
    void mountTables_data();
    void mountTables();
    void unmountedMountPointOfTheRealTable();
};

void TestLinuxFileSystem::existenceAndRemoval()
{
    QTemporaryDir dir;
    LinuxFileSystem fs;
    const QString file = dir.filePath("f.zip"), sub = dir.filePath("sub");
    QFile(file).open(QIODevice::WriteOnly);
    // A link to a file counts as a file, while a folder does not.
    QVERIFY(QFile::link(file, dir.filePath("link")));
    QVERIFY(fs.fileExists(file));
    QVERIFY(fs.fileExists(dir.filePath("link")));
    QVERIFY(!fs.fileExists(dir.path()));
    QVERIFY(fs.makeDir(sub));
    QVERIFY(!fs.makeDir(sub));                 // exists already
    // The parent "a" does not exist, so makeDir does not create missing levels on the way.
    QVERIFY(!fs.makeDir(dir.filePath("a/b"))); // one level only
    QVERIFY(fs.dirExists(sub));
    // removeFile refuses a folder and leaves it in place.
    QVERIFY(!fs.removeFile(sub));
    QVERIFY(fs.dirExists(sub));
    QVERIFY(fs.removeFile(file));
    QVERIFY(!fs.fileExists(file));
    QVERIFY(!fs.removeFile(file));
}

void TestLinuxFileSystem::modificationTime()
{
    QTemporaryDir dir;
    LinuxFileSystem fs;
    const QString file = dir.filePath("a.zip");
    QFile(file).open(QIODevice::WriteOnly);
    // The first entry is the access time and the second the modification time, 1620000000 s plus
    // 500000000 ns, which gives 1620000000500 ms.
    const timespec times[2] = {{1620000000, 0}, {1620000000, 500000000}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    const auto time = fs.modificationTime(file);
    QVERIFY(time);
    QCOMPARE(time->toMSecsSinceEpoch(), 1620000000500LL);
    QCOMPARE(time->timeSpec(), Qt::LocalTime);
    QFile::remove(file);
    // A failed lookup carries a reason text, which is compared word for word with the German
    // system message.
    QCOMPARE(fs.modificationTime(file).reason(), "Datei oder Verzeichnis nicht gefunden"); // vanished
}

void TestLinuxFileSystem::subdirectories()
{
    QTemporaryDir dir, outside;
    QDir(dir.path()).mkpath("Docs/deeper");
    QDir(dir.path()).mkdir(".hidden");
    QFile(dir.filePath("file")).open(QIODevice::WriteOnly);
    // A link to a folder outside is not listed, while the hidden folder is, and the plain file is
    // left out.
    QVERIFY(QFile::link(outside.path(), dir.filePath("link")));
    LinuxFileSystem fs;
    QStringList names = fs.subdirectories(dir.path());
    names.sort();
    QCOMPARE(names, (QStringList{".hidden", "Docs"}));
    QVERIFY(fs.subdirectories(dir.filePath("missing")).isEmpty());
}

void TestLinuxFileSystem::writeLines()
{
    QTemporaryDir dir;
    LinuxFileSystem fs;
    const QString path = dir.filePath("Copylog.txt");
    // Each line is written with a newline after it, so the empty middle line gives two newlines in
    // a row.
    QVERIFY(fs.writeLines(path, {QString::fromUtf8("Größe"), "", "Ende"}));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("Gr\xC3\xB6\xC3\x9F"
                                        "e\n\nEnde\n"));
    // A missing parent folder makes writing fail with a reason instead of creating the folder.
    QCOMPARE(fs.writeLines(dir.filePath("missing/Copylog.txt"), {"x"}).reason(),
             "Datei oder Verzeichnis nicht gefunden");

    // A log of many lines is written as the lines come, in pieces: nothing lost or doubled where they meet.
    const int count = 100000;
    // This overload takes a producer that hands lines to a callback one by one; i % 97 varies the
    // folder part so neighbouring lines differ.
    QVERIFY(fs.writeLines(path, [](const std::function<void(const QString &)> &take) {
        for (int i = 0; i < count; ++i) {
            take(QStringLiteral("Hinzugefügt: d%1/f%2.txt").arg(i % 97).arg(i));
        }
    }));
    QFile longLog(path);
    QVERIFY(longLog.open(QIODevice::ReadOnly));
    // The last line ends with a newline, so splitting gives count + 1 pieces, the last one empty.
    const QList<QByteArray> lines = longLog.readAll().split('\n');
    QCOMPARE(lines.size(), count + 1);
    QCOMPARE(lines[count - 1],
             QStringLiteral("Hinzugefügt: d%1/f%2.txt").arg((count - 1) % 97).arg(count - 1).toUtf8());
    QCOMPARE(lines[count / 2],
             QStringLiteral("Hinzugefügt: d%1/f%2.txt").arg((count / 2) % 97).arg(count / 2).toUtf8());
    QVERIFY(lines[count].isEmpty());
}

void TestLinuxFileSystem::resolvedPathFollowsLinks()
{
    // A target reached through a link is the folder it leads to.
    QTemporaryDir dir;
    LinuxFileSystem fs;
    QVERIFY(QDir(dir.path()).mkpath("platte/Sicherung"));
    QVERIFY(QFile::link(dir.filePath("platte"), dir.filePath("verweis")));
    const QString real = QDir(dir.filePath("platte/Sicherung")).canonicalPath();
    // The trailing slash is dropped and the link replaced by the folder it leads to.
    QCOMPARE(fs.resolvedPath(dir.filePath("verweis/Sicherung/")), real);
    // A path that does not exist yet keeps its missing last part, appended to the resolved
    // existing parent.
    QCOMPARE(fs.resolvedPath(dir.filePath("verweis/neu")),
             QDir(dir.filePath("platte")).canonicalPath() + "/neu");
}

// The copies keep links as links: a link to a folder in both trees is one shared entry, and what it leads to
// is not walked; a name that is not UTF-8 comes back whole.
void TestLinuxFileSystem::sharedEntriesTakeLinksAsThey()
{
    QTemporaryDir dir;
    LinuxFileSystem fs;
    QVERIFY(QDir(dir.path()).mkpath("ziel/tief"));
    QFile(dir.filePath("ziel/tief/x")).open(QIODevice::WriteOnly);
    const QByteArray odd("a\xff");
    for (const char *tree : {"eins", "zwei"}) {
        QVERIFY(QDir(dir.path()).mkpath(tree));
        QVERIFY(QFile::link(dir.filePath("ziel"), dir.filePath(QString(tree) + "/verweis")));
        const QByteArray file = QFile::encodeName(dir.filePath(tree)) + '/' + odd;
        QVERIFY(::close(::open(file.constData(), O_CREAT | O_WRONLY, 0644)) == 0);
    }
    const FileSystem::SharedEntries shared =
        fs.sharedEntries(dir.filePath("eins"), dir.filePath("zwei"), true, {});
    // Two entries, the link and the oddly named file, and nothing from tief behind the link.
    QCOMPARE(shared.count, qint64(2));
    QStringList names = shared.first;
    names.sort();
    // pathToBytes restores the name's raw bytes, including the 0xff.
    QCOMPARE(pathToBytes(names.at(0)), odd);
    QCOMPARE(names.at(1), "verweis");
    for (const char *tree : {"eins", "zwei"}) { // QTemporaryDir cannot name it
        QCOMPARE(::unlink((QFile::encodeName(dir.filePath(tree)) + '/' + odd).constData()), 0);
    }
}

// The case a run meets on a USB stick: two archive names that differ in case are one file there.
void TestLinuxFileSystem::takenForOneOnATargetThatIgnoresCase()
{
    QTemporaryDir dir;
    const CaseInsensitiveFolder stick(dir.path());
    if (!stick.ready()) {
        // Without a case-insensitive folder on this system the test is skipped, not failed.
        QSKIP(qPrintable(stick.why()));
    }
    LinuxFileSystem fs;
    const QString upper = stick.path() + "/d~Bilder~2026.zip", lower = stick.path() + "/d~bilder~2026.zip";
    // The clash is found from the names alone, before any file exists.
    QVERIFY(fs.takenForOne(upper, lower)); // before either exists
    QFile(upper).open(QIODevice::WriteOnly);
    QVERIFY(fs.takenForOne(upper, lower));
    // Case folding covers non-ASCII letters such as Ä and ä.
    QVERIFY(fs.takenForOne(stick.path() + "/Ärger.zip", stick.path() + "/ärger.zip"));
    QVERIFY(!fs.takenForOne(upper, stick.path() + "/d~Bilder~2027.zip"));
    // takenForOne leaves no probe files behind: only the one file created above remains.
    QCOMPARE(QDir(stick.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"d~Bilder~2026.zip"});
}

// A backup disk or share that /etc/fstab names and that is not mounted: the deepest such folder above a path,
// unless a file system mounted deeper holds the path.
void TestLinuxFileSystem::mountTables_data()
{
    QTest::addColumn<QByteArray>("fstab");
    QTest::addColumn<QStringList>("mounted");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("missing");
    // The text mixes blank-separated and tab-separated fields, comments with and without leading
    // blanks, a trailing slash, "\040" for a blank, swap entries and a line with only four fields.
    const QByteArray fstab = "# /etc/fstab\n"
                             "UUID=1234 / ext4 errors=remount-ro 0 1\n"
                             "UUID=5678\t/home\text4\tdefaults 0 2\n"
                             "  # //alt/nas /mnt/alt cifs noauto 0 0\n"
                             "//nas/sicherung /mnt/nas/ cifs noauto,user 0 0\n"
                             "LABEL=USB /media/USB\\040Platte vfat noauto,user 0 0\n"
                             "/swapfile none swap sw 0 0\n"
                             "/dev/sdb2 /mnt/swap swap sw 0 0\n"
                             "\n"
                             "tmpfs /tmp tmpfs defaults\n";
    const QStringList base{"/", "/home", "/proc", "/tmp"};
    QTest::newRow("below an unmounted share") << fstab << base << "/mnt/nas/sicherung"
                                              << "/mnt/nas";
    QTest::newRow("the mount point itself") << fstab << base << "/mnt/nas"
                                            << "/mnt/nas";
    QTest::newRow("the share mounted") << fstab << (base + QStringList{"/mnt/nas"}) << "/mnt/nas/sicherung"
                                       << "";
    QTest::newRow("mounted deeper than the share")
        << fstab << (base + QStringList{"/mnt/nas/sicherung"}) << "/mnt/nas/sicherung/2026"
        << "";
    // "/mnt/nas" is a prefix of "/mnt/nas2" by characters only; a match must end at a path
    // separator.
    QTest::newRow("a neighbour of the share's name") << fstab << base << "/mnt/nas2/sicherung"
                                                     << "";
    QTest::newRow("a blank in the name") << fstab << base << "/media/USB Platte/Sicherung"
                                         << "/media/USB Platte";
    QTest::newRow("a mounted disk") << fstab << base << "/home/anna/Sicherung"
                                    << "";
    QTest::newRow("swap and comments name no folder") << fstab << base << "/mnt/swap/x"
                                                      << "";
    QTest::newRow("commented out") << fstab << base << "/mnt/alt/x"
                                   << "";
    // "/" is in the fstab but not among the mounted points, and still is never reported.
    QTest::newRow("the root, whatever is mounted") << fstab << QStringList{"/proc"} << "/srv/sicherung"
                                                   << "";
    // The tmpfs line lacks the last two fields and still names a mount point.
    QTest::newRow("a tmpfs not mounted") << fstab << QStringList{"/"} << "/tmp/ziel"
                                         << "/tmp";
    QTest::newRow("no fstab") << QByteArray() << base << "/mnt/nas/sicherung"
                              << "";
}

void TestLinuxFileSystem::mountTables()
{
    QFETCH(QByteArray, fstab);
    QFETCH(QStringList, mounted);
    QFETCH(QString, path);
    QFETCH(QString, missing);
    QByteArray mountinfo;
    // Ids start at 21 and are reused as minor device numbers, so every line is distinct.
    int id = 20;
    for (const QString &point : mounted) {
        // as the kernel writes it: a blank as "\040"
        ++id;
        // Fields follow mountinfo's order: id, parent id, major:minor, root, mount point, options,
        // optional fields, a "-", type, source and super options.
        mountinfo += QByteArray::number(id) + " 1 0:" + QByteArray::number(id) + " / " +
                     pathToBytes(point).replace(" ", "\\040") + " rw,relatime shared:1 - ext4 /dev/x rw\n";
    }
    // mounted must undo the "\040" escape and keep the table's order.
    QCOMPARE(mountpoints::mounted(mountinfo), mounted);
    QCOMPARE(mountpoints::missing(path, mountpoints::configured(fstab), mountpoints::mounted(mountinfo)),
             missing);
}

// The system's own mount table, with fstab texts of the test's: a target reached through a link counts where
// the link leads.
void TestLinuxFileSystem::unmountedMountPointOfTheRealTable()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("nas platte"));
    QVERIFY(QFile::link(dir.filePath("nas platte"), dir.filePath("verweis")));
    const QString point = QDir(dir.filePath("nas platte")).canonicalPath();
    QFile fstab(dir.filePath("fstab"));
    QVERIFY(fstab.open(QIODevice::WriteOnly));
    // The blank in "nas platte" is written escaped as "\040", as fstab needs it.
    fstab.write("//nas/sicherung " + pathToBytes(point).replace(" ", "\\040") +
                " cifs noauto 0 0\nproc /proc proc defaults 0 0\n");
    fstab.close();

    // The constructor takes the fstab path to read instead of the system's.
    LinuxFileSystem fs(fstab.fileName());
    QCOMPARE(fs.unmountedMountPoint(point + "/Sicherung"), point);
    // A path through the link, with a trailing slash, is resolved before matching, so the real
    // mount point is found.
    QCOMPARE(fs.unmountedMountPoint(dir.filePath("verweis/Sicherung/")), point);
    // "daneben" lies beside the mount point, not below it.
    QCOMPARE(fs.unmountedMountPoint(dir.filePath("daneben")), QString());
    // /proc is in this fstab, and the system's table has it mounted, so nothing is missing.
    QCOMPARE(fs.unmountedMountPoint("/proc/sicherung"), QString());
    // With no fstab file nothing is reported.
    QCOMPARE(LinuxFileSystem(dir.filePath("fehlt")).unmountedMountPoint(point), QString());
    // A second path that does not exist also gives an empty result.
    QCOMPARE(LinuxFileSystem(fstab.fileName(), dir.filePath("fehlt")).unmountedMountPoint(point), QString());
}

QTEST_APPLESS_MAIN(TestLinuxFileSystem)
#include "tst_LinuxFileSystem.moc"
