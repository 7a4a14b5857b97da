#include "MyTools/LinuxFolderCopy.h"

#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>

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

    LinuxFolderCopy copy;
    QVERIFY(copy.CopyDir(m_from, m_to));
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
    QVERIFY(!copy.CopyDir(m_from, m_to));
    QCOMPARE(read(m_to + "/ok.txt"), QByteArray("ok"));
    QCOMPARE(read(m_to + "/sub/ok2.txt"), QByteArray("ok2"));
    QCOMPARE(read(m_to + "/blocked"), QByteArray("a file where the folder should go"));
    QVERIFY(!copy.CopyDir(m_dir->filePath("missing"), m_to));
}

QTEST_APPLESS_MAIN(TestFolderCopy)
#include "tst_FolderCopy.moc"
