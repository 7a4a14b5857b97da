// The Linux services on names that are not UTF-8 (a Latin-1 "ä", a lone 0xff): each reaches the file system
// with the name's own bytes and gives names back as they are, never with U+FFFD in their place.
#include "MyTools/Folders.h"
#include "MyTools/LinuxFileSearch.h"
#include "MyTools/LinuxFileSystem.h"
#include "MyTools/LinuxFolderCopy.h"
#include "MyTools/PathBytes.h"
#include "MyTools/TextFile.h"
#include "common/BytePaths.h"

#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t typeOf(const QByteArray &path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

} // namespace

class TestNotUtf8Services : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { bytepaths::removeTree(m_root); }
    void fileSystemAndSearch();
    void folderCopy();
    void foldersForTheDialog();

private:
    QByteArray m_root;   // a UTF-8 temporary folder
    QByteArray m_kaese;  // m_root/K\xe4se, holding Unter\xff/ and alt\xe9.zip
    QString m_kaeseText; // the same path as the program holds it
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestNotUtf8Services::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_root = m_dir->path().toUtf8();
    m_kaese = m_root + "/K\xe4se";
    m_kaeseText = pathFromBytes(m_kaese);
    QCOMPARE(::mkdir(m_kaese.constData(), 0755), 0);
    QCOMPARE(::mkdir((m_kaese + "/Unter\xff").constData(), 0755), 0);
    QVERIFY(bytepaths::writeFile(m_kaese + "/alt\xe9.zip", "zip"));
}

void TestNotUtf8Services::fileSystemAndSearch()
{
    LinuxFileSystem fs;
    const QString zip = m_kaeseText + pathFromBytes("/alt\xe9.zip");
    QVERIFY(fs.dirExists(m_kaeseText + u'/'));
    QVERIFY(fs.fileExists(zip));
    QVERIFY(fs.modificationTime(zip));
    QCOMPARE(fs.subdirectories(m_kaeseText), QStringList{pathFromBytes("Unter\xff")});

    QVERIFY(fs.makeDir(m_kaeseText + pathFromBytes("/neu\xfc")));
    QCOMPARE(typeOf(m_kaese + "/neu\xfc"), mode_t(S_IFDIR));
    QVERIFY(fs.writeLines(m_kaeseText + pathFromBytes("/log\xe4.txt"), {QStringLiteral("Zeile")}));
    QCOMPARE(*textfile::readFile(m_kaeseText + pathFromBytes("/log\xe4.txt")), QByteArray("Zeile\n"));

    // "*.ZIP" matches a name whose other bytes are not UTF-8, and the path found is the file's own.
    QStringList found;
    LinuxFileSearch().FindFiles(found, pathFromBytes(m_root), QStringLiteral("*.ZIP"));
    QCOMPARE(found, QStringList{zip});
    QVERIFY(fs.removeFile(found.constFirst()));
    QCOMPARE(typeOf(m_kaese + "/alt\xe9.zip"), mode_t(0));
}

void TestNotUtf8Services::folderCopy()
{
    // Into a target that does not exist yet, two levels of it not UTF-8.
    const QByteArray target = m_root + "/Ziel\xfc/zwei\xe4";
    QVERIFY(LinuxFolderCopy().CopyDir(m_kaeseText, pathFromBytes(target)));
    QCOMPARE(typeOf(target + "/Unter\xff"), mode_t(S_IFDIR));
    QCOMPARE(typeOf(target + "/alt\xe9.zip"), mode_t(S_IFREG));
    QCOMPARE(*textfile::readFile(pathFromBytes(target + "/alt\xe9.zip")), QByteArray("zip"));
}

void TestNotUtf8Services::foldersForTheDialog()
{
    QVERIFY(folders::isFolder(m_kaeseText));
    // The dialog lists a link to a folder as a folder; the run's subfolder list leaves it out.
    QCOMPARE(::symlink(m_kaese.constData(), (m_root + "/Verweis\xe4").constData()), 0);
    QStringList names = folders::folderNames(pathFromBytes(m_root), folders::LinksToFolders::Counted);
    names.sort();
    QCOMPARE(names, (QStringList{pathFromBytes("K\xe4se"), pathFromBytes("Verweis\xe4")}));
    QCOMPARE(folders::folderNames(pathFromBytes(m_root), folders::LinksToFolders::Left),
             QStringList{pathFromBytes("K\xe4se")});
    QVERIFY(folders::makeFolder(m_kaeseText + pathFromBytes("/B\xe4r")));
    names = folders::folderNames(m_kaeseText, folders::LinksToFolders::Counted);
    names.sort();
    QCOMPARE(names, (QStringList{pathFromBytes("B\xe4r"), pathFromBytes("Unter\xff")}));
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QCOMPARE(folders::absolutePath(pathFromBytes("K\xe4se")), m_kaeseText);
}

QTEST_GUILESS_MAIN(TestNotUtf8Services)
#include "tst_NotUtf8Names.moc"
