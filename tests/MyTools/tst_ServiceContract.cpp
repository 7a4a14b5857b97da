// One table of cases run against each fake of tests/common and the Linux implementation it stands in for
// (file system, file search, folder copy, run lock, clean-up of interrupted copies), so that a fake cannot
// drift from what the run meets for real. The Linux ones are watched for stalls, as the program uses them.
// Symbolic links, special files and permissions are the Linux implementations' own tests: the fakes know
// none.
#include "MyTools/FileRunLock.h"
#include "MyTools/LinuxFileSearch.h"
#include "MyTools/LinuxFileSystem.h"
#include "MyTools/LinuxFolderCopy.h"
#include "MyTools/LinuxLeftoverSweep.h"
#include "MyTools/WatchedFileSystem.h"
#include "common/FakeFileSearch.h"
#include "common/FakeFileSystem.h"
#include "common/FakeFolderCopy.h"
#include "common/FakeLeftoverSweep.h"
#include "common/FakeRunLock.h"
#include "common/LeftoverFiles.h"
#include "common/ProcessProbe.h"
#include "common/RecordingStall.h"

#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {

// t0 has a millisecond part, so comparing a read-back modification time with it also checks that
// milliseconds survive writing and copying.
const QDateTime t0(QDate(2021, 5, 1), QTime(12, 0, 0, 250));
// t1 differs from t0 so that a copy test can tell whose modification time the target ended up
// with.
const QDateTime t1(QDate(2021, 6, 2), QTime(8, 30));

// One implementation with the means to set up files below an empty root folder.
class World {
public:
    // Worlds are held and destroyed through unique_ptr<World> in contract(), so the destructor
    // must be virtual.
    virtual ~World() = default;

    // The path of rel below the root; the root itself (without a trailing "/") for an empty rel.
    QString path(const QString &rel = {}) const { return rel.isEmpty() ? m_root : m_root + u'/' + rel; }
    // A file with the folders above it.
    virtual void addFile(const QString &rel, const QDateTime &mtime) = 0;
    // A folder with the folders above it.
    virtual void addDir(const QString &rel) = 0;
    // Each accessor returns an object the world owns, valid as long as the world is; checks use
    // them by reference.
    virtual FileSystem &fs() = 0;
    virtual FileSearch &search() = 0;
    virtual FolderCopy &copy() = 0;
    // A lock on the lock file name below the root.
    virtual std::unique_ptr<RunLock> lock(const QString &name) = 0;
    // A temporary file that an ended copy left in the folder relDir; its path.
    virtual QString addLeftover(const QString &relDir) = 0;
    virtual LeftoverSweep &sweep() = 0;

protected:
    // Set by each derived constructor; path() builds every test path below it.
    QString m_root;
};

class LinuxWorld : public World {
public:
    // The root is a fresh temporary folder, removed together with the world.
    LinuxWorld() { m_root = m_dir.path(); }
    void addFile(const QString &rel, const QDateTime &mtime) override
    {
        // Creates the parent folders first; QFileInfo::path() is the folder part of the file's
        // path.
        QDir().mkpath(QFileInfo(path(rel)).path());
        QFile file(path(rel));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Inhalt");
        // Flushing before setFileTime keeps a later buffered write at close from changing the time
        // just set.
        QVERIFY(file.flush() && file.setFileTime(mtime, QFileDevice::FileModificationTime));
    }
    // A failing QVERIFY here marks the test failed and returns only from this helper; the calling
    // check carries on.
    void addDir(const QString &rel) override { QVERIFY(QDir().mkpath(path(rel))); }
    FileSystem &fs() override { return m_fs; }
    FileSearch &search() override { return m_search; }
    FolderCopy &copy() override { return m_copy; }
    std::unique_ptr<RunLock> lock(const QString &name) override
    {
        // Each call makes a separate FileRunLock on the same path, so two locks on one name
        // compete through the file as separate holders would.
        return std::make_unique<FileRunLock>(path(name));
    }
    QString addLeftover(const QString &relDir) override
    {
        // named by a process that has ended
        const pid_t ended = processprobe::endedProcessId();
        // Named by the shared leftover scheme with the pid of an ended process and a running
        // counter, so the sweep sees a leftover of a dead copy and each name differs.
        const QString rel =
            relDir + u'/' + QString::fromStdString(leftover::folderCopyName(ended, m_leftovers++));
        addFile(rel, t0);
        return path(rel);
    }
    LeftoverSweep &sweep() override { return m_sweep; }

private:
    QTemporaryDir m_dir;
    // Declared before the services that take its address, so it is built before them and destroyed
    // after them.
    RecordingStall m_stall;
    LinuxLeftoverSweep m_sweep{&m_stall};
    unsigned long m_leftovers = 0;
    LinuxFileSystem m_inner;
    // m_inner is declared above, so it exists when m_fs is built around it.
    WatchedFileSystem m_fs{m_inner, &m_stall};
    LinuxFileSearch m_search{&m_stall};
    LinuxFolderCopy m_copy{&m_stall};
};

class FakeWorld : public World {
public:
    FakeWorld()
    {
        // The root exists only inside the fake file system and must be added as a folder before
        // anything below it.
        m_root = QStringLiteral("/welt");
        m_fs.addDir(m_root);
    }
    void addFile(const QString &rel, const QDateTime &mtime) override { m_fs.addFile(path(rel), mtime); }
    void addDir(const QString &rel) override { m_fs.addDir(path(rel)); }
    FileSystem &fs() override { return m_fs; }
    FileSearch &search() override { return m_search; }
    FolderCopy &copy() override { return m_copy; }
    std::unique_ptr<RunLock> lock(const QString &name) override
    {
        // One FakeLockFile per name, shared by every lock made on that name, so same-name locks
        // see each other as on one real file and other names stay independent.
        std::shared_ptr<FakeLockFile> &file = m_lockFiles[name];
        if (!file) {
            file = std::make_shared<FakeLockFile>();
        }
        return std::make_unique<FakeRunLock>(file);
    }
    QString addLeftover(const QString &relDir) override
    {
        // The counter keeps each leftover name distinct within the world.
        const QString leftoverPath = path(relDir) + QStringLiteral("/.~sicherung-1-%1").arg(m_leftovers++);
        m_sweep.addLeftover(leftoverPath);
        return leftoverPath;
    }
    LeftoverSweep &sweep() override { return m_sweep; }

private:
    FakeFileSystem m_fs;
    // The fake services are built on m_fs, declared before them, so they all work on the same file
    // tree that fs() returns.
    FakeLeftoverSweep m_sweep{m_fs};
    int m_leftovers = 0;
    FakeFileSearch m_search{m_fs};
    FakeFolderCopy m_copy{m_fs};
    QHash<QString, std::shared_ptr<FakeLockFile>> m_lockFiles;
};

// Takes the list by value, leaving the caller's list as it was; used where order is not part of
// the contract.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

void existence(World &w)
{
    FileSystem &fs = w.fs();
    w.addFile("a.txt", t0);
    w.addDir("d");
    QVERIFY(fs.fileExists(w.path("a.txt")));
    QVERIFY(!fs.dirExists(w.path("a.txt")));
    // A trailing slash after a file name no longer names the file, while after a folder it still
    // names the folder.
    QVERIFY(!fs.fileExists(w.path("a.txt") + "/"));
    QVERIFY(fs.dirExists(w.path("d")));
    QVERIFY(fs.dirExists(w.path("d") + "/"));
    QVERIFY(!fs.fileExists(w.path("d")));
    QVERIFY(!fs.fileExists(w.path("fehlt")));
    QVERIFY(!fs.dirExists(w.path("fehlt")));
    // The empty path is neither a file nor a folder.
    QVERIFY(!fs.fileExists(""));
    QVERIFY(!fs.dirExists(""));
}

void makeDirMakesOneLevel(World &w)
{
    FileSystem &fs = w.fs();
    QVERIFY(fs.makeDir(w.path("neu")));
    QVERIFY(fs.dirExists(w.path("neu")));
    // makeDir on an existing folder fails and gives a reason.
    const Result<> again = fs.makeDir(w.path("neu"));
    QVERIFY(!again);
    QVERIFY(!again.reason().isEmpty());
    // Only one level: with a missing parent makeDir fails and creates no parent either.
    QVERIFY(!fs.makeDir(w.path("x/y")));
    QVERIFY(!fs.dirExists(w.path("x")));
    w.addFile("f", t0);
    // A folder cannot be made where a file stands, and the file is left as it was.
    QVERIFY(!fs.makeDir(w.path("f")));
    QVERIFY(fs.fileExists(w.path("f")));
}

void removeFileRemovesFilesOnly(World &w)
{
    FileSystem &fs = w.fs();
    w.addFile("a.zip", t0);
    w.addDir("d");
    QVERIFY(fs.removeFile(w.path("a.zip")));
    QVERIFY(!fs.fileExists(w.path("a.zip")));
    // Both implementations must return this exact not-found reason text for a file that is already
    // gone.
    QCOMPARE(fs.removeFile(w.path("a.zip")).reason(), "Datei oder Verzeichnis nicht gefunden");
    // removeFile refuses a folder and leaves it in place.
    QVERIFY(!fs.removeFile(w.path("d")));
    QVERIFY(fs.dirExists(w.path("d")));
}

void modificationTime(World &w)
{
    w.addFile("a.zip", t0);
    const Result<QDateTime> time = w.fs().modificationTime(w.path("a.zip"));
    QVERIFY(time);
    QCOMPARE(*time, t0);
    // A missing file gives the same not-found reason text as in removeFile.
    QCOMPARE(w.fs().modificationTime(w.path("fehlt")).reason(), "Datei oder Verzeichnis nicht gefunden");
}

void subdirectories(World &w)
{
    FileSystem &fs = w.fs();
    w.addDir("a/tief");
    w.addDir(".versteckt");
    w.addFile("datei", t0);
    // Direct children only, as names rather than paths, hidden ones included and files left out; a
    // trailing slash on the folder changes nothing.
    QCOMPARE(sorted(fs.subdirectories(w.path())), (QStringList{".versteckt", "a"}));
    QCOMPARE(sorted(fs.subdirectories(w.path() + "/")), (QStringList{".versteckt", "a"}));
    // A missing path or a file yields an empty list rather than a failure.
    QVERIFY(fs.subdirectories(w.path("fehlt")).isEmpty());
    QVERIFY(fs.subdirectories(w.path("datei")).isEmpty());
}

// An unmounted share's mount point is an empty folder: a hidden entry or an empty subfolder is something.
void emptyFolder(World &w)
{
    FileSystem &fs = w.fs();
    w.addDir("leer");
    w.addFile("versteckt/.x", t0);
    w.addDir("mit/unterordner");
    w.addFile("datei", t0);
    QVERIFY(fs.isEmptyFolder(w.path("leer")));
    QVERIFY(fs.isEmptyFolder(w.path("leer") + "/"));
    // A folder holding only an empty subfolder is not empty, though that subfolder itself is.
    QVERIFY(fs.isEmptyFolder(w.path("mit/unterordner")));
    for (const char *rel : {"versteckt", "mit", "datei", "fehlt"}) {
        QVERIFY2(!fs.isEmptyFolder(w.path(rel)), rel);
    }
    // The empty path is never an empty folder.
    QVERIFY(!fs.isEmptyFolder(""));
}

void writeLinesNeedsAFolder(World &w)
{
    FileSystem &fs = w.fs();
    QVERIFY(fs.writeLines(w.path("Copylog.txt"), {"eins"}));
    QVERIFY(fs.fileExists(w.path("Copylog.txt")));
    // Writing to an existing file succeeds again.
    QVERIFY(fs.writeLines(w.path("Copylog.txt"), {"zwei"}));
    // writeLines creates no folders: a missing parent gives the not-found reason text.
    QCOMPARE(fs.writeLines(w.path("fehlt/Copylog.txt"), {"x"}).reason(),
             "Datei oder Verzeichnis nicht gefunden");
    w.addDir("d");
    // Writing to a folder's path fails and leaves the folder standing.
    QVERIFY(!fs.writeLines(w.path("d"), {"x"}));
    QVERIFY(fs.dirExists(w.path("d")));
}

void resolvedPathFoldsAndKeepsTheMissingRest(World &w)
{
    FileSystem &fs = w.fs();
    w.addDir("d/e");
    // Expectations are built on the resolved root rather than w.path(), so they hold whatever the
    // root resolves to; the resolved form is absolute with no trailing slash.
    const QString base = fs.resolvedPath(w.path());
    QVERIFY(base.startsWith('/') && !base.endsWith('/'));
    // "." and ".." fold and the trailing slash goes: d/./e/../e/ becomes d/e.
    QCOMPARE(fs.resolvedPath(w.path("d/./e/../e/")), base + "/d/e");
    // Where the path stops existing, the rest is kept as written, minus the trailing slash.
    QCOMPARE(fs.resolvedPath(w.path("d/fehlt/tiefer/")), base + "/d/fehlt/tiefer");
    // The root folder stays "/" and does not become empty.
    QCOMPARE(fs.resolvedPath("/"), "/");
}

void folderDevice(World &w)
{
    FileSystem &fs = w.fs();
    w.addDir("a/b");
    w.addFile("datei", t0);
    const Result<quint64> a = fs.folderDevice(w.path("a"));
    QVERIFY(a);
    // A trailing slash, a subfolder and a ".." back to a all report a's device number.
    for (const char *same : {"a/", "a/b", "a/b/.."}) {
        const Result<quint64> device = fs.folderDevice(w.path(same));
        QVERIFY2(device && *device == *a, same);
    }
    // A missing path and a file both fail.
    QVERIFY(!fs.folderDevice(w.path("fehlt")));
    QVERIFY(!fs.folderDevice(w.path("datei")));
}

void searchFindsByMaskDepthFirst(World &w)
{
    for (const char *rel :
         {"b.zip", "A.ZIP", "notiz.txt", ".x.zip", "sub/c.zip", "sub/tief/d.Zip", ".hidden/e.zip"}) {
        w.addFile(rel, t0);
    }
    QStringList found{"schon da"};
    // The root is given with a trailing slash; the results still come out as w.path() forms.
    w.search().FindFiles(found, w.path() + "/", "*.zip");
    QCOMPARE(found.takeFirst(), "schon da"); // appended to, not replaced
    // Matching ignores case and takes dot-named files, but nothing below the dot-named folder is
    // found and the .txt file is left out.
    QCOMPARE(sorted(found), sorted({w.path("A.ZIP"), w.path("b.zip"), w.path(".x.zip"), w.path("sub/c.zip"),
                                    w.path("sub/tief/d.Zip")}));
    // A folder's files before its subfolders: here the depth never falls.
    QList<qsizetype> depths;
    // The count of '/' in each path is its depth, for example one more for sub/c.zip than for
    // b.zip.
    for (const QString &path : found) {
        depths << path.count(u'/');
    }
    QVERIFY(std::is_sorted(depths.begin(), depths.end()));
}

void searchEdges(World &w)
{
    w.addFile("ohne-punkt", t0);
    w.addFile("mit.punkt", t0);
    QStringList found;
    // "*.*" also matches a name without a dot.
    w.search().FindFiles(found, w.path(), "*.*");
    QCOMPARE(sorted(found), (QStringList{w.path("mit.punkt"), w.path("ohne-punkt")}));
    QStringList none;
    // A missing folder, a file and the empty path find nothing and leave the list untouched.
    w.search().FindFiles(none, w.path("fehlt"), "*.*");
    w.search().FindFiles(none, w.path("ohne-punkt"), "*.*");
    w.search().FindFiles(none, "", "*.*");
    QCOMPARE(none, QStringList());
}

void copyPutsContentIntoTarget(World &w)
{
    w.addFile("von/a.txt", t0);
    w.addFile("von/sub/b.txt", t1);
    w.addDir("von/leer");
    // The target and its missing parents are created and von's content goes straight into it,
    // empty subfolder included, with modification times kept and the source left in place.
    QVERIFY(w.copy().CopyDir(w.path("von"), w.path("nach/tiefer")));
    FileSystem &fs = w.fs();
    QVERIFY(fs.fileExists(w.path("nach/tiefer/a.txt")));
    QVERIFY(fs.fileExists(w.path("nach/tiefer/sub/b.txt")));
    QVERIFY(fs.dirExists(w.path("nach/tiefer/leer")));
    QVERIFY(!fs.dirExists(w.path("nach/tiefer/von")));
    QCOMPARE(*fs.modificationTime(w.path("nach/tiefer/sub/b.txt")), t1);
    QVERIFY(fs.fileExists(w.path("von/a.txt")));
}

void copyReplacesAndRefuses(World &w)
{
    FileSystem &fs = w.fs();
    w.addFile("von/a.txt", t1);
    w.addFile("nach/a.txt", t0);
    // A trailing slash on the source changes nothing; the older target file is replaced and takes
    // the newer source's time.
    QVERIFY(w.copy().CopyDir(w.path("von") + "/", w.path("nach")));
    QCOMPARE(*fs.modificationTime(w.path("nach/a.txt")), t1);

    // A target inside the source is refused with a reason and not created.
    const Result<> inside = w.copy().CopyDir(w.path("von"), w.path("von/innen"));
    QVERIFY(!inside);
    QVERIFY(!inside.reason().isEmpty());
    QVERIFY(!fs.dirExists(w.path("von/innen")));
    // The source itself, with a trailing slash, is refused as a target, and so is any folder below
    // the source, here below the root.
    QVERIFY(!w.copy().CopyDir(w.path("von"), w.path("von") + "/"));
    QVERIFY(!w.copy().CopyDir(w.path(), w.path("von/b")));
    // A missing source is refused before any target folder is made.
    QVERIFY(!w.copy().CopyDir(w.path("fehlt"), w.path("nach2")));
    QVERIFY(!fs.dirExists(w.path("nach2")));
}

void copyGoesOnPastAnEntryInTheWay(World &w)
{
    FileSystem &fs = w.fs();
    w.addFile("von/ordner/x.txt", t0);
    w.addFile("von/y.txt", t0);
    w.addDir("von/datei");
    w.addFile("nach/ordner", t1); // a file where a folder goes
    w.addDir("nach/y.txt");       // a folder where a file goes
    w.addFile("von/z.txt", t0);
    // The copy fails overall yet carries on: both conflicting entries stay as they were, while
    // z.txt and the datei folder are still copied.
    const Result<> copied = w.copy().CopyDir(w.path("von"), w.path("nach"));
    QVERIFY(!copied);
    QVERIFY(!copied.reason().isEmpty());
    QVERIFY(fs.fileExists(w.path("nach/ordner")));
    QVERIFY(fs.dirExists(w.path("nach/y.txt")));
    QVERIFY(fs.fileExists(w.path("nach/z.txt")));
    QVERIFY(fs.dirExists(w.path("nach/datei")));
}

void sweepRemovesLeftoversBelowTheFolder(World &w)
{
    FileSystem &fs = w.fs();
    // Leftovers deep below the folder, in the folder itself and outside it.
    const QString deep = w.addLeftover("ziel/a/b");
    const QString top = w.addLeftover("ziel");
    const QString elsewhere = w.addLeftover("anderswo");
    w.addFile("ziel/a/eigene.txt", t0);
    // Returns the removed paths, only those below the given folder; a trailing slash is accepted
    // and ordinary files are kept.
    QCOMPARE(sorted(w.sweep().removeLeftovers(w.path("ziel") + "/")), sorted({deep, top}));
    QVERIFY(!fs.fileExists(deep) && !fs.fileExists(top));
    QVERIFY(fs.fileExists(elsewhere));
    QVERIFY(fs.fileExists(w.path("ziel/a/eigene.txt")));
    QVERIFY(w.sweep().removeLeftovers(w.path("ziel")).isEmpty()); // nothing twice
    // A missing folder yields an empty list rather than a failure.
    QVERIFY(w.sweep().removeLeftovers(w.path("fehlt")).isEmpty());
}

void lockKeepsOthersOut(World &w)
{
    std::unique_ptr<RunLock> first = w.lock("s.lock");
    std::unique_ptr<RunLock> second = w.lock("s.lock");
    std::unique_ptr<RunLock> other = w.lock("t.lock");
    QVERIFY(first->tryLock());
    // A second lock on the same name is refused with a reason while the first holds it.
    const Result<> refused = second->tryLock();
    QVERIFY(!refused);
    QVERIFY(!refused.reason().isEmpty());
    QVERIFY(!first->tryLock()); // also the holder itself
    // A different name is independent of the held lock.
    QVERIFY(other->tryLock());
    // After unlock, the other lock on the same name can take it.
    first->unlock();
    QVERIFY(second->tryLock());
    second.reset(); // the end of the holder releases
    QVERIFY(first->tryLock());
}

// Here the file system tells case apart: only one path twice is one name. The probe leaves nothing behind.
void takenForOne(World &w)
{
    FileSystem &fs = w.fs();
    w.addFile("Bilder.zip", t0);
    w.addDir("d");
    QVERIFY(fs.takenForOne(w.path("Bilder.zip"), w.path("Bilder.zip")));
    // Two spellings of one not yet existing file in an existing folder count as one name.
    QVERIFY(fs.takenForOne(w.path("d/neu.zip"), w.path("d/./neu.zip"))); // neither exists yet
    // Names differing only in case, or lying in different folders, are two names.
    QVERIFY(!fs.takenForOne(w.path("Bilder.zip"), w.path("bilder.zip")));
    QVERIFY(!fs.takenForOne(w.path("Bilder.zip"), w.path("d/Bilder.zip")));
    // A path in a missing folder is never taken for one, not even against itself.
    QVERIFY(!fs.takenForOne(w.path("fehlt/a.zip"), w.path("fehlt/a.zip")));
    // The probe created nothing: the root still holds only d, and no d/neu.zip exists.
    QCOMPARE(fs.subdirectories(w.path()), QStringList{"d"});
    QVERIFY(!fs.fileExists(w.path("d/neu.zip")));
}

// Two source folders copied into one: what lies in both under one relative path, hidden ones included, a
// folder in one against a file in the other not, a skipped folder and the second level only with subDirs.
void sharedEntries(World &w)
{
    FileSystem &fs = w.fs();
    for (const char *tree : {"a", "b"}) {
        const QString root = tree;
        for (const char *name : {"beide.txt", ".versteckt", "sub/tief.txt", "ziel/x.txt"}) {
            w.addFile(root + "/" + name, t0);
        }
        w.addFile(root + "/nur-" + root, t0);
    }
    w.addFile("a/d-oder-f", t0);
    w.addDir("b/d-oder-f");
    const QString a = w.path("a"), b = w.path("b/");
    // Without subfolders only the top level counts: beide.txt and .versteckt; the nur- files lie
    // in one tree only and d-oder-f is a file against a folder.
    const FileSystem::SharedEntries top = fs.sharedEntries(a, b, false, {});
    QCOMPARE(top.count, qint64(2));
    QCOMPARE(sorted(top.first), (QStringList{".versteckt", "beide.txt"}));
    // With subfolders and b/ziel skipped, sub/tief.txt is added and ziel/x.txt stays out; the skip
    // list names the folder by its path in b.
    const FileSystem::SharedEntries skipped = fs.sharedEntries(a, b, true, {w.path("b/ziel")});
    QCOMPARE(skipped.count, qint64(3));
    QCOMPARE(sorted(skipped.first), (QStringList{".versteckt", "beide.txt", "sub/tief.txt"}));
    const FileSystem::SharedEntries all = fs.sharedEntries(a, b, true, {});
    // first is capped at three names while count covers all four; which three is not fixed, so
    // only membership is checked.
    QCOMPARE(all.count, qint64(4)); // the first three named
    QCOMPARE(all.first.size(), 3);
    for (const QString &name : all.first) {
        QVERIFY2(QStringList({".versteckt", "beide.txt", "sub/tief.txt", "ziel/x.txt"}).contains(name),
                 qPrintable(name));
    }
    // A missing second folder shares nothing: the count is zero.
    QCOMPARE(fs.sharedEntries(w.path("a"), w.path("fehlt"), true, {}).count, qint64(0));
}

// A data-row name and the check to run on one world.
struct Case {
    const char *name;
    void (*check)(World &);
};

// Each check runs once on a fake world and once on a Linux world.
const Case kCases[] = {
    {"file and folder exist", existence},
    {"makeDir makes one level", makeDirMakesOneLevel},
    {"removeFile removes files only", removeFileRemovesFilesOnly},
    {"modification time", modificationTime},
    {"subdirectories", subdirectories},
    {"empty folder", emptyFolder},
    {"writeLines needs a folder", writeLinesNeedsAFolder},
    {"resolved path folds and keeps the missing rest", resolvedPathFoldsAndKeepsTheMissingRest},
    {"a folder's device", folderDevice},
    {"two paths taken for one name", takenForOne},
    {"entries two folders share", sharedEntries},
    {"search by mask, depth first", searchFindsByMaskDepthFirst},
    {"search edges", searchEdges},
    {"copy puts the content into the target", copyPutsContentIntoTarget},
    {"copy replaces and refuses", copyReplacesAndRefuses},
    {"copy goes on past an entry in the way", copyGoesOnPastAnEntryInTheWay},
    {"lock keeps others out", lockKeepsOthersOut},
    {"sweep removes leftovers below the folder", sweepRemovesLeftoversBelowTheFolder},
};

} // namespace

class TestServiceContract : public QObject {
    Q_OBJECT

private slots:
    void contract_data()
    {
        QTest::addColumn<bool>("fake");
        QTest::addColumn<int>("index");
        // Two rows per case, one per world kind; the row carries the case's index into kCases.
        for (int i = 0; i < int(std::size(kCases)); ++i) {
            for (const bool fake : {true, false}) {
                const QByteArray row = QByteArray(fake ? "fake: " : "linux: ") + kCases[i].name;
                QTest::newRow(row.constData()) << fake << i;
            }
        }
    }

    void contract()
    {
        QFETCH(bool, fake);
        QFETCH(int, index);
        // A new world per row, so every check starts from an empty root.
        std::unique_ptr<World> world;
        if (fake) {
            world = std::make_unique<FakeWorld>();
        } else {
            world = std::make_unique<LinuxWorld>();
        }
        // A failed QVERIFY inside the check returns from it and fails this row.
        kCases[index].check(*world);
    }
};

QTEST_GUILESS_MAIN(TestServiceContract)
#include "tst_ServiceContract.moc"
