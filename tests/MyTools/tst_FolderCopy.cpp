#include "MyTools/LinuxFolderCopy.h"
#include "common/CaseInsensitiveFolder.h"
#include "common/RecordingStall.h"

#include <QTemporaryDir>
#include <QtTest>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

void write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void setTime(const QString &path, qint64 seconds, long nanos)
{
    const timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

struct stat statOf(const QString &path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// The names in the folder in the order the system lists them, which is the order the copy walks them in.
QStringList listed(const QString &dir)
{
    QStringList names;
    DIR *d = ::opendir(QFile::encodeName(dir).constData());
    while (const dirent *entry = d != nullptr ? ::readdir(d) : nullptr) {
        if (entry->d_name[0] != '.') {
            names << QString::fromUtf8(entry->d_name);
        }
    }
    if (d != nullptr) {
        ::closedir(d);
    }
    return names;
}

// Gives the folder a default ACL that grants group and others nothing: what a file created there may keep of
// its mode is then up to the ACL, not the umask. False where the file system has no ACLs.
bool denyOthersByDefault(const QString &dir)
{
    struct Entry {
        quint16 tag, perm;
        quint32 id;
    };
    const quint32 version = 2;
    const Entry entries[] = {{0x01, 7, ~0u}, {0x04, 0, ~0u}, {0x20, 0, ~0u}}; // owner, group, others
    QByteArray acl(reinterpret_cast<const char *>(&version), sizeof version);
    acl.append(reinterpret_cast<const char *>(entries), sizeof entries);
    return ::setxattr(QFile::encodeName(dir).constData(), "system.posix_acl_default", acl.constData(),
                      static_cast<size_t>(acl.size()), 0) == 0;
}

// Drops the right to link a file by its descriptor alone (CAP_DAC_READ_SEARCH), as an ordinary user lacks it.
bool dropLinkByDescriptor()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    data[0].effective &= ~(1u << CAP_DAC_READ_SEARCH);
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

class TestFolderCopy : public QObject {
    Q_OBJECT

private slots:
    void init();
    void contentLandsInTarget();
    void overwritesAndSkipsEqual();
    void refusesTargetAtOrInsideSource_data();
    void refusesTargetAtOrInsideSource();
    void failureReportedButRestCopied();
    void firstFailureInWalkOrderReported();
    void modeKept_data();
    void modeKept();
    void foldersGetTheirTimesAfterTheirContent();
    void readOnlyFolderTakesChangesAsItsOwner();
    void copiesWithoutLinkingByDescriptor();
    void namesThatDifferOnlyInCase();
    void coarseTargetTimesCountAsEqual();
    void stallIsTold();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_from, m_to;
};

void TestFolderCopy::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_from = m_dir->filePath("ziel1");
    m_to = m_dir->filePath("net/ziel2");
}

void TestFolderCopy::contentLandsInTarget()
{
    write(m_from + "/Docs/a.txt", "alpha");
    write(m_from + "/Docs/sub dir/b & c.bin", QByteArray(300000, 'x'));
    write(m_from + "/.hidden", "h");
    write(m_from + "/run.sh", "#!/bin/sh\n");
    QFile::setPermissions(m_from + "/run.sh",
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup);
    QVERIFY(QFile::link("Docs/a.txt", m_from + "/link"));
    QDir(m_from).mkdir("empty");
    setTime(m_from + "/Docs/a.txt", 1600000000, 123456789);
    setTime(m_from + "/Docs", 1500000000, 0);

    LinuxFolderCopy copy;
    QVERIFY(copy.CopyDir(m_from + "/", m_to));
    QCOMPARE(read(m_to + "/Docs/a.txt"), QByteArray("alpha"));
    QCOMPARE(read(m_to + "/Docs/sub dir/b & c.bin"), QByteArray(300000, 'x'));
    QCOMPARE(read(m_to + "/.hidden"), QByteArray("h"));
    QVERIFY(QFileInfo(m_to + "/empty").isDir());
    QVERIFY(!QFileInfo::exists(m_to + "/ziel1")); // no folder named after the source
    QCOMPARE(QFile::symLinkTarget(m_to + "/link"), m_to + "/Docs/a.txt");
    QCOMPARE(statOf(m_to + "/link").st_mode & S_IFMT, mode_t(S_IFLNK));
    QCOMPARE(statOf(m_to + "/run.sh").st_mode & 07777, mode_t(0540));
    QCOMPARE(statOf(m_to + "/Docs/a.txt").st_mtim.tv_sec, time_t(1600000000));
    QCOMPARE(statOf(m_to + "/Docs/a.txt").st_mtim.tv_nsec, 123456789L);
    QCOMPARE(statOf(m_to + "/Docs").st_mtim.tv_sec, time_t(1500000000));
    QCOMPARE(
        QDir(m_to).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(),
        5);
}

void TestFolderCopy::overwritesAndSkipsEqual()
{
    write(m_from + "/new.txt", "new content");
    write(m_to + "/new.txt", "old");
    write(m_from + "/same.txt", "source");
    write(m_to + "/same.txt", "target"); // equal size and time: taken as the same file
    setTime(m_from + "/same.txt", 1600000000, 5);
    setTime(m_to + "/same.txt", 1600000000, 5);
    write(m_to + "/extra.txt", "stays");
    QVERIFY(QFile::link(m_dir->filePath("outside.txt"), m_to + "/linked.txt"));
    write(m_dir->filePath("outside.txt"), "outside");
    write(m_from + "/linked.txt", "replaces the link");
    // links: one as the copy of the last run left it, one pointing elsewhere by now (same length and time)
    for (const char *name : {"/same-link", "/moved-link"}) {
        QVERIFY(QFile::link("a", m_from + name));
        setTime(m_from + name, 1600000000, 5);
    }
    QVERIFY(QFile::link("a", m_to + "/same-link") && QFile::link("b", m_to + "/moved-link"));
    setTime(m_to + "/same-link", 1600000000, 5);
    setTime(m_to + "/moved-link", 1600000000, 5);
    const ino_t sameLink = statOf(m_to + "/same-link").st_ino;

    LinuxFolderCopy copy;
    QVERIFY(copy.CopyDir(m_from, m_to));
    QCOMPARE(statOf(m_to + "/same-link").st_ino, sameLink); // not made anew
    QCOMPARE(QFile::symLinkTarget(m_to + "/moved-link"), m_to + "/a");
    QCOMPARE(read(m_to + "/new.txt"), QByteArray("new content"));
    QCOMPARE(read(m_to + "/same.txt"), QByteArray("target"));
    QCOMPARE(read(m_to + "/extra.txt"), QByteArray("stays"));
    QCOMPARE(read(m_to + "/linked.txt"), QByteArray("replaces the link"));
    QCOMPARE(read(m_dir->filePath("outside.txt")), QByteArray("outside")); // never written through a link
    const QStringList leftovers = QDir(m_to).entryList({".~sicherung-*"}, QDir::Files | QDir::Hidden);
    QVERIFY(leftovers.isEmpty());
}

void TestFolderCopy::refusesTargetAtOrInsideSource_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("same") << "ziel1";
    QTest::newRow("same with slash") << "ziel1/";
    QTest::newRow("inside") << "ziel1/Docs/ziel2";
    QTest::newRow("inside, not yet there") << "ziel1/new/deeper";
    QTest::newRow("inside through dot-dot") << "net/../ziel1/x";
    QTest::newRow("inside through a link") << "link-to-ziel1/x";
}

void TestFolderCopy::refusesTargetAtOrInsideSource()
{
    QFETCH(QString, target);
    write(m_from + "/Docs/a.txt", "a");
    QDir(m_dir->path()).mkdir("net");
    QVERIFY(QFile::link(m_from, m_dir->filePath("link-to-ziel1")));
    LinuxFolderCopy copy;
    QVERIFY(!copy.CopyDir(m_from + "/", m_dir->filePath(target)));
    QCOMPARE(QDir(m_from).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Docs"});
    QCOMPARE(QDir(m_from + "/Docs").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"a.txt"});
    // A sibling whose name merely begins like the source is no part of it.
    QVERIFY(copy.CopyDir(m_from, m_from + "-copy"));
}

void TestFolderCopy::failureReportedButRestCopied()
{
    write(m_from + "/blocked/x.txt", "x");
    write(m_from + "/ok.txt", "ok");
    write(m_from + "/sub/ok2.txt", "ok2");
    write(m_to + "/blocked", "a file where the folder should go");
    LinuxFolderCopy copy;
    const Result<> copied = copy.CopyDir(m_from, m_to);
    QVERIFY(!copied);
    // what it is and what to do about it
    QCOMPARE(copied.reason(),
             m_to + "/blocked: in der Quelle ein Ordner, in der Kopie eine Datei; nicht kopiert. "
                    "Entfernen Sie die Datei aus der Kopie, damit der nächste Lauf den Ordner "
                    "kopiert.");
    QCOMPARE(read(m_to + "/ok.txt"), QByteArray("ok"));
    QCOMPARE(read(m_to + "/sub/ok2.txt"), QByteArray("ok2"));
    QCOMPARE(read(m_to + "/blocked"), QByteArray("a file where the folder should go"));
    QVERIFY(!copy.CopyDir(m_dir->filePath("missing"), m_to));

    // and the other way round, for a file and a link
    QVERIFY(QFile::remove(m_to + "/blocked"));
    QVERIFY(QDir(m_from + "/blocked").removeRecursively());
    write(m_from + "/blocked", "a file now");
    QVERIFY(QDir().mkpath(m_to + "/blocked/old"));
    const Result<> again = copy.CopyDir(m_from, m_to);
    QVERIFY(!again);
    QCOMPARE(again.reason(),
             m_to + "/blocked: in der Quelle eine Datei, in der Kopie ein Ordner; nicht kopiert. "
                    "Entfernen Sie den Ordner aus der Kopie, damit der nächste Lauf die Datei "
                    "kopiert.");
    QVERIFY(QFile::remove(m_from + "/blocked"));
    QVERIFY(QFile::link("ok.txt", m_from + "/blocked"));
    QVERIFY(copy.CopyDir(m_from, m_to)
                .reason()
                .startsWith(m_to + "/blocked: in der Quelle eine Datei, in der Kopie ein Ordner"));
    QVERIFY(QFileInfo(m_to + "/blocked/old").isDir());
}

void TestFolderCopy::firstFailureInWalkOrderReported()
{
    // Files are copied on a second thread while the walk goes on: a failure met later by the walk (a file in
    // the way of a folder) must not hide one met earlier in the walk (a folder in the way of a file).
    for (int i = 0; i < 200; ++i) {
        write(m_from + QStringLiteral("/f%1").arg(i), QByteArray(i * 37, 'x'));
    }
    for (int i = 0; i < 10; ++i) {
        QVERIFY(QDir().mkpath(m_to + QStringLiteral("/f%1/x").arg(i * 20)));
        write(m_from + QStringLiteral("/d%1/x").arg(i), "x");
        write(m_to + QStringLiteral("/d%1").arg(i), "a file in the way");
    }
    QString first;
    for (const QString &name : listed(m_from)) {
        if (name.startsWith('d') || name.mid(1).toInt() % 20 == 0) {
            first = name;
            break;
        }
    }
    const QString expected = m_to + '/' + first + ": ";
    for (int round = 0; round < 5; ++round) {
        const Result<> result = LinuxFolderCopy().CopyDir(m_from, m_to);
        QVERIFY(!result);
        QVERIFY2(result.reason().startsWith(expected),
                 qPrintable(result.reason() + " instead of " + expected));
        QDir(m_to + "/f1").removeRecursively(); // gone from the copy: copied again in the next round
    }
    QCOMPARE(read(m_to + "/f199"), QByteArray(199 * 37, 'x'));
}

void TestFolderCopy::modeKept_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("aclFolder");
    QTest::newRow("what the umask lets through") << 0640 << false;
    QTest::newRow("what the umask takes away") << 0777 << false;
    QTest::newRow("set-user-id") << 04755 << false;
    QTest::newRow("nothing") << 0 << false;
    QTest::newRow("folder with a default ACL") << 0644 << true;
}

void TestFolderCopy::modeKept()
{
    QFETCH(int, mode);
    QFETCH(bool, aclFolder);
    write(m_from + "/sub/file", "content");
    QCOMPARE(::chmod(QFile::encodeName(m_from + "/sub/file").constData(), static_cast<mode_t>(mode)), 0);
    QVERIFY(QDir().mkpath(m_to + "/sub"));
    if (aclFolder && !denyOthersByDefault(m_to + "/sub")) {
        QSKIP("no ACLs on this file system");
    }
    const mode_t before = ::umask(022);
    const Result<> result = LinuxFolderCopy().CopyDir(m_from, m_to);
    ::umask(before);
    QVERIFY2(result, qPrintable(result.reason()));
    QCOMPARE(statOf(m_to + "/sub/file").st_mode & 07777, static_cast<mode_t>(mode));
    QCOMPARE(read(m_to + "/sub/file"), QByteArray("content"));
}

void TestFolderCopy::foldersGetTheirTimesAfterTheirContent()
{
    // Many files in several folders, so that the last entry of a folder is often copied by the other thread
    // after the walk has left the folder; a read-only folder is filled all the same.
    for (int i = 0; i < 400; ++i) {
        write(m_from + QStringLiteral("/d%1/e%2/f%3").arg(i % 4).arg(i % 3).arg(i), QByteArray(i * 11, 'y'));
    }
    const QStringList folders{"d0", "d1", "d2", "d3", "d1/e0", "d2/e2", "d3/e1"};
    const auto setFolderTimes = [&](qint64 seconds) {
        for (const QString &folder : folders) {
            setTime(m_from + '/' + folder, seconds, 7);
        }
    };
    setFolderTimes(1500000000);
    QCOMPARE(::chmod(QFile::encodeName(m_from + "/d2/e2").constData(), 0555), 0);
    QVERIFY(LinuxFolderCopy().CopyDir(m_from, m_to));
    // Again after a change in one folder and another folder's mode changed in the copy alone.
    write(m_from + "/d1/e0/new", "new");
    QCOMPARE(::chmod(QFile::encodeName(m_to + "/d3").constData(), 0700), 0);
    setFolderTimes(1500000000);
    const Result<> again = LinuxFolderCopy().CopyDir(m_from, m_to);
    QVERIFY2(again, qPrintable(again.reason()));
    for (const QString &folder : folders) {
        QCOMPARE(statOf(m_to + '/' + folder).st_mtim.tv_sec, time_t(1500000000));
        QCOMPARE(statOf(m_to + '/' + folder).st_mtim.tv_nsec, 7L);
        QCOMPARE(statOf(m_to + '/' + folder).st_mode, statOf(m_from + '/' + folder).st_mode);
    }
    QCOMPARE(read(m_to + "/d1/e0/new"), QByteArray("new"));
    QCOMPARE(read(m_to + "/d3/e0/f399"), QByteArray(399 * 11, 'y'));
    QCOMPARE(read(m_to + "/d2/e2/f398"), QByteArray(398 * 11, 'y'));
    QCOMPARE(::chmod(QFile::encodeName(m_from + "/d2/e2").constData(), 0755), 0); // for the clean-up
    QCOMPARE(::chmod(QFile::encodeName(m_to + "/d2/e2").constData(), 0755), 0);
}

// Root writes into any folder; the user whose backup it is cannot write into the copy of a read-only folder
// without opening it first. As root, the copies run as "nobody", who then owns the copy.
void TestFolderCopy::readOnlyFolderTakesChangesAsItsOwner()
{
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0777), 0);
    write(m_from + "/ro/a.txt", "1");
    write(m_from + "/ro/sub/b.txt", "2");
    const auto setModes = [&](const QString &root, mode_t mode) {
        for (const QString &folder : {root + "/ro/sub", root + "/ro"}) {
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode), 0);
        }
    };
    const auto copyAsOwner = [&] {
        const pid_t child = ::fork();
        if (child == 0) {
            const bool dropped = ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0);
            ::_exit(dropped && LinuxFolderCopy().CopyDir(m_from, m_to).ok() ? 0 : 1);
        }
        int status = -1;
        return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    setModes(m_from, 0555);
    QVERIFY(copyAsOwner());
    setModes(m_from, 0755);
    write(m_from + "/ro/a.txt", "changed");
    write(m_from + "/ro/sub/new.txt", "new");
    setModes(m_from, 0555);
    QVERIFY(copyAsOwner());
    QCOMPARE(read(m_to + "/ro/a.txt"), QByteArray("changed"));
    QCOMPARE(read(m_to + "/ro/sub/new.txt"), QByteArray("new"));
    for (const char *folder : {"/ro", "/ro/sub"}) {
        QCOMPARE(statOf(m_to + folder).st_mode & 07777, mode_t(0555));
    }
    setModes(m_from, 0755); // for the clean-up
    setModes(m_to, 0755);
}

void TestFolderCopy::copiesWithoutLinkingByDescriptor()
{
    // Before Linux 6.10 only a privileged process may link a file by its descriptor, and an ordinary user's
    // copy links the new files through /proc; later kernels let the process that made the file link it. In a
    // child process, which may give up that right for good.
    write(m_from + "/a.txt", "alpha");
    write(m_from + "/sub/b.bin", QByteArray(70000, 'b'));
    const pid_t child = ::fork();
    if (child == 0) {
        const bool copied = dropLinkByDescriptor() && LinuxFolderCopy().CopyDir(m_from, m_to).ok();
        ::_exit(copied ? 0 : 1);
    }
    int status = -1;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QCOMPARE(read(m_to + "/a.txt"), QByteArray("alpha"));
    QCOMPARE(read(m_to + "/sub/b.bin"), QByteArray(70000, 'b'));
    QVERIFY(QDir(m_to).entryList({".~sicherung-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// A file that cannot be opened for 1.5 s (another process holds a lease on it, the kernel makes the copy
// wait as a share that does not answer would): with a limit of 0.3 s the stall is told, and its end.
void TestFolderCopy::stallIsTold()
{
    write(m_from + "/a.txt", "alpha");
    write(m_from + "/b.txt", "beta");
    QProcess holder;
    holder.start(QStringLiteral(SVCHELPER),
                 {QStringLiteral("lease"), m_from + "/a.txt", QStringLiteral("1500")});
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readLine(), QByteArray("leased\n"));
    RecordingStall stall;
    LinuxFolderCopy copy(&stall, 300);
    QVERIFY(copy.CopyDir(m_from, m_to));
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(holder.exitCode(), 0);
    const QString name = QStringLiteral("Die Kopie nach ") + m_to;
    QCOMPARE(stall.events, (QStringList{"stalled " + name, "resumed " + name}));
    QVERIFY(stall.silences[1] >= 1);
    QCOMPARE(read(m_to + "/a.txt"), QByteArray("alpha"));
    QCOMPARE(read(m_to + "/b.txt"), QByteArray("beta"));
}

QTEST_APPLESS_MAIN(TestFolderCopy)
// Target 1 on a Linux file system holds "Bild.JPG" and "bild.jpg", target 2 on exFAT takes them for one name:
// whichever comes first keeps its place and its own content, and the other is reported, run after run.
void TestFolderCopy::namesThatDifferOnlyInCase()
{
    write(m_from + "/Bild.JPG", "capital");
    write(m_from + "/bild.jpg", "small");
    write(m_from + "/SUB/a.txt", "upper folder");
    write(m_from + "/sub/a.txt", "lower folder");
    write(m_from + "/other.txt", "other");
    LinuxFolderCopy copy;
    QVERIFY(copy.CopyDir(m_from, m_to)); // a file system that tells case apart takes every one
    QCOMPARE(read(m_to + "/bild.jpg"), QByteArray("small"));
    QCOMPARE(read(m_to + "/SUB/a.txt"), QByteArray("upper folder"));

    CaseInsensitiveFolder stick(m_dir->path());
    if (!stick.ready()) {
        QSKIP(qPrintable("no folder that ignores case: " + stick.why()));
    }
    const QString target = stick.path() + "/ziel2";
    for (int run = 0; run < 2; ++run) {
        const Result<> copied = copy.CopyDir(m_from, target);
        QVERIFY(!copied);
        QVERIFY2(copied.reason().contains("Groß- und Kleinschreibung"), qPrintable(copied.reason()));
        const QStringList names =
            QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(names.size(), 3);
        for (const QString &name : names) {
            const QString inside = QFileInfo(target + "/" + name).isDir() ? "/a.txt" : "";
            QCOMPARE(read(target + "/" + name + inside), read(m_from + "/" + name + inside));
        }
    }

    // A name with a character that exFAT refuses is named with the character, the other failures are counted,
    // and the rest is copied.
    const QString questions = m_dir->path() + "/fragen";
    write(questions + "/Was?.txt", "Frage");
    write(questions + "/Termin 10:30/Notiz.txt", "Notiz");
    write(questions + "/gut.txt", "gut");
    const Result<> copied = copy.CopyDir(questions, stick.path() + "/ziel3");
    QVERIFY(!copied);
    const QRegularExpression refused(
        "/ziel3/(Was\\?\\.txt|Termin 10:30): Der Zieldatenträger erlaubt das Zeichen \"[?:]\" in Namen nicht; "
        "FAT, exFAT und NTFS erlauben keines von \" \\* : < > \\? \\\\ \\| \\(und 1 weiterer Fehler\\)$");
    QVERIFY2(refused.match(copied.reason()).hasMatch(), qPrintable(copied.reason()));
    QCOMPARE(read(stick.path() + "/ziel3/gut.txt"), QByteArray("gut"));
}

// A target that keeps 100 ns steps (NTFS), whole seconds (many FUSE and network file systems) or 2-second
// times (FAT, exFAT) does not get every unchanged file copied anew on every run.
void TestFolderCopy::coarseTargetTimesCountAsEqual()
{
    write(m_from + "/a.txt", "source");
    setTime(m_from + "/a.txt", 1600000001, 900000000);
    write(m_to + "/a.txt", "target"); // the copy as such a file system keeps it
    setTime(m_to + "/a.txt", 1600000001, 0);
    write(m_from + "/c.txt", "source");
    setTime(m_from + "/c.txt", 1600000001, 656182765);
    write(m_to + "/c.txt", "target"); // as NTFS keeps it, in steps of 100 ns
    setTime(m_to + "/c.txt", 1600000001, 656182700);
    write(m_from + "/b.txt", "source");
    setTime(m_from + "/b.txt", 1600000002, 100);
    write(m_to + "/b.txt", "target"); // more than a second apart
    setTime(m_to + "/b.txt", 1600000001, 0);
    LinuxFolderCopy copy;
    QVERIFY(copy.CopyDir(m_from, m_to));
    QCOMPARE(read(m_to + "/a.txt"), QByteArray("target"));
    QCOMPARE(read(m_to + "/c.txt"), QByteArray("target"));
    QCOMPARE(read(m_to + "/b.txt"), QByteArray("source"));

    CaseInsensitiveFolder stick(m_dir->path());
    if (!stick.ready()) {
        QSKIP(qPrintable("no exFAT target: " + stick.why()));
    }
    const QString target = stick.path() + "/ziel2";
    QVERIFY(copy.CopyDir(m_from, target));
    const struct stat copied = statOf(target + "/a.txt");
    write(target + "/a.txt", "marker"); // same size and time: a second run must leave it
    setTime(target + "/a.txt", copied.st_mtim.tv_sec, copied.st_mtim.tv_nsec);
    QVERIFY(copy.CopyDir(m_from, target));
    QCOMPARE(read(target + "/a.txt"), QByteArray("marker"));
}

#include "tst_FolderCopy.moc"
