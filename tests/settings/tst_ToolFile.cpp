// Writing an embedded program into a new file: byte for byte, executable, never over an existing file, and
// nothing half-written under the real name.
#include "common/TestFiles.h"
#include "settings/FileSizeLimit.h"
#include "settings/ToolFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using testfiles::contents;
using testfiles::modeOf;
using testfiles::put;

namespace {

const QString testTool = QStringLiteral("TESTTOOL"); // data/tool.bin, embedded by this test

} // namespace

// Tests writeToolFile, which writes an embedded resource to a path and reports failure through
// Result.
class TestToolFile : public QObject {
    Q_OBJECT

private slots:
    // A fresh temporary folder before each test function and row, so no row sees another's files.
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        m_dir.setPath(m_tmp->path());
    }

    void writesExecutableCopy();
    void existingFileIsKept();
    void failuresLeaveNothing_data();
    void failuresLeaveNothing();

private:
    std::unique_ptr<QTemporaryDir> m_tmp;
    QDir m_dir;
};

void TestToolFile::writesExecutableCopy()
{
    const QString path = m_dir.filePath(QStringLiteral("WinRar.exe"));
    const Result<> written = writeToolFile(testTool, path);
    QVERIFY2(written, qPrintable(written.reason()));
    // The written file must equal the resource's source file in the tree byte for byte.
    QCOMPARE(contents(path), contents(QStringLiteral(SICHERUNG_SOURCE_DIR "/tests/settings/data/tool.bin")));
    QCOMPARE(modeOf(path), 0755u);
    // Hidden files count, so no temporary sibling may remain after a success.
    QCOMPARE(m_dir.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("WinRar.exe")});
}

void TestToolFile::existingFileIsKept()
{
    const QString path = m_dir.filePath(QStringLiteral("WinRar.exe"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("eigene Version");
    f.close();
    // An existing file gives this reason and keeps its content.
    QCOMPARE(writeToolFile(testTool, path).reason(), "Die Datei ist bereits vorhanden");
    QCOMPARE(contents(path), QByteArray("eigene Version"));
    QCOMPARE(m_dir.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("WinRar.exe")});
}

void TestToolFile::failuresLeaveNothing_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("folder not writable") << "folder";
    QTest::newRow("disk full midway") << "full";
    QTest::newRow("no such resource") << "resource";
}

void TestToolFile::failuresLeaveNothing()
{
    QFETCH(QString, failure);
    QString folder = m_dir.path();
    QString resource = testTool;
    std::unique_ptr<FileSizeLimit> limit;
    if (failure == u"folder") {
        // Root may write anywhere; a folder below a regular file cannot exist for anyone.
        if (::geteuid() == 0) {
            QFile plain(m_dir.filePath(QStringLiteral("plain")));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            // The path built below then names a folder inside a regular file.
            folder = plain.fileName();
        } else {
            // The owner may read and enter the folder but not create entries in it.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
    } else if (failure == u"full") {
        // The limit lives only around the write call and is reset before the checks.
        limit = std::make_unique<FileSizeLimit>(100);
    } else {
        // A resource name that is not embedded.
        resource = QStringLiteral("FEHLT");
    }
    const QString path = folder + QStringLiteral("/Cmd.exe");
    const Result<> written = writeToolFile(resource, path);
    limit.reset();
    // Write permission is restored before the checks so listing and removal of the folder work.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!written);
    QVERIFY(!written.reason().isEmpty());
    QVERIFY(!QFile::exists(path));
    // No entry containing the target name may remain, which also covers a partly written copy
    // under a longer name.
    QCOMPARE(m_dir.entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("Cmd.exe")), QStringList());
}

QTEST_GUILESS_MAIN(TestToolFile)
#include "tst_ToolFile.moc"
