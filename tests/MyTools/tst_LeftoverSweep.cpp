// The clean-up of interrupted copies on Linux, where the contract test cannot reach: a link is never
// followed, a file of a copy still going stays, and the copy into target 2 leaves nothing of its own behind.
#include "MyTools/LinuxFolderCopy.h"
#include "MyTools/LinuxLeftoverSweep.h"
#include "common/LeftoverFiles.h"
#include "common/ProcessProbe.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>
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
};

QTEST_GUILESS_MAIN(TestLeftoverSweep)
#include "tst_LeftoverSweep.moc"
