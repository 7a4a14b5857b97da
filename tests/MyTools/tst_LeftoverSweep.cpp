// The clean-up of interrupted copies on Linux, where the contract test cannot reach: a link is never
// followed, a file of a copy still going stays, the copy into target 2 leaves nothing of its own behind, and
// a walk that hangs leaves the window served and is told.
#include "MyTools/LinuxFolderCopy.h"
#include "MyTools/LinuxLeftoverSweep.h"
#include "common/HeldOpens.h"
#include "common/LeftoverFiles.h"
#include "common/ProcessProbe.h"
#include "common/RecordingStall.h"
#include "common/ServedTicks.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

void touch(const QString &path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

QString named(const QString &dir, const std::string &name)
{
    return dir + u'/' + QString::fromStdString(name);
}

// Everything below root, hidden files included, relative to it.
QStringList tree(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << QDir(root).relativeFilePath(it.next());
    }
    found.sort();
    return found;
}

} // namespace

class TestLeftoverSweep : public QObject {
    Q_OBJECT

private slots:
    void linksAreNotFollowedAndLiveFilesStay()
    {
        QTemporaryDir dir;
        const pid_t ended = processprobe::endedProcessId();
        QVERIFY(ended > 0);
        const QString target = dir.filePath("ziel"), outside = dir.filePath("draussen");
        const QString left = named(target + "/Docs/tief", leftover::robocopyName(ended, 1));
        const QString live = named(target + "/Docs", leftover::robocopyName(::getpid(), 2));
        const QString behindLink = named(outside, leftover::folderCopyName(ended, 3));
        for (const QString &path : {left, live, behindLink}) {
            touch(path);
        }
        QVERIFY(QFile::link(outside, target + "/verweis"));
        // the name probe of a copy into target 2 that was killed
        const QString probe = named(target + "/Docs", leftover::folderCopyName(ended, 4));
        QVERIFY(QDir().mkpath(probe) && QFile(probe + "/Bild.JPG").open(QIODevice::WriteOnly));

        QStringList removed = LinuxLeftoverSweep().removeLeftovers(target);

        removed.sort();
        QCOMPARE(removed, (QStringList{probe, left}));
        QVERIFY(!QFileInfo::exists(left) && !QFileInfo::exists(probe));
        QVERIFY(QFileInfo::exists(live));
        QVERIFY(QFileInfo::exists(behindLink));
    }

    // What a killed WinRar.exe leaves beside its archive, and the copy into target 2 took along: gone, unless
    // an archiver still holds it, or it is not one (below the target's own folder it is a user's file).
    void archiversTemporaryFileOfAKilledRunGoes()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("ziel");
        const QString daily = target + "/home~anna~Docs~Backup20261214.zip.tmp";
        const QString monthly = target + "/home~anna~Docs~Backup1226.zip.tmp";
        const QString held = target + "/home~anna~Bilder~Backup20261214.zip.tmp";
        const QString inCopy = target + "/Docs/Rechnung20261214.zip.tmp";
        const QString undated = target + "/notiz.zip.tmp";
        for (const QString &path : {daily, monthly, held, inCopy, undated}) {
            touch(path);
        }
        const int fd = ::open(QFile::encodeName(held).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(fd >= 0 && ::flock(fd, LOCK_EX) == 0);

        QStringList removed = LinuxLeftoverSweep().removeLeftovers(target);

        ::close(fd);
        removed.sort();
        QCOMPARE(removed, (QStringList{monthly, daily}));
        for (const QString &path : {held, inCopy, undated}) {
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        }
    }

    void folderCopyNeitherLeavesNorCopiesTemporaryFiles()
    {
        QTemporaryDir dir;
        const QString from = dir.filePath("ziel1"), to = dir.filePath("ziel2");
        touch(from + "/a.zip");
        touch(from + "/Docs/b.txt");
        // a temporary file of a copy into target 1 still going
        touch(named(from + "/Docs", leftover::robocopyName(::getpid(), 7)));
        QVERIFY(LinuxFolderCopy().CopyDir(from, to));
        QCOMPARE(tree(to), (QStringList{"Docs", "Docs/b.txt", "a.zip"}));
    }

    // A leftover whose open waits 1.5 s in the kernel, as on a share that does not answer: the events go on
    // being served meanwhile, and with a limit of 0.3 s the stall is told, and its end.
    void hangingWalkServesEventsAndIsTold()
    {
        QTemporaryDir dir;
        const pid_t ended = processprobe::endedProcessId();
        QVERIFY(ended > 0);
        const QString target = dir.filePath("ziel");
        const QString left = named(target + "/Docs", leftover::robocopyName(ended, 1));
        touch(left);
        const HeldOpens held(left, 1500);
        if (!held.held()) {
            QSKIP("no fanotify here (it needs CAP_SYS_ADMIN)");
        }
        ServedTicks ticks;
        RecordingStall stall;

        const QStringList removed = LinuxLeftoverSweep(&stall, 300).removeLeftovers(target);

        QCOMPARE(removed, QStringList{left});
        QVERIFY(!QFileInfo::exists(left));
        QVERIFY2(ticks.count() >= 10, qPrintable(QString::number(ticks.count())));
        const QString name = QStringLiteral("Die Suche nach Resten abgebrochener Sicherungen in ") + target;
        QCOMPARE(stall.events, (QStringList{"stalled " + name, "resumed " + name}));
    }
};

QTEST_GUILESS_MAIN(TestLeftoverSweep)
#include "tst_LeftoverSweep.moc"
