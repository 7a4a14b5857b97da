/*
 * Tests FileRunLock: tryLock takes an exclusive lock on a file and refuses any second taker, in
 * this process or another, with a reason naming the holder's process, and unlock removes the file.
 * lockFileFor maps a settings path and a runtime folder to one lock file, while
 * lockFileForSettings first resolves links and dot segments and reads XDG_RUNTIME_DIR, so that
 * every name of one settings file gives the same lock. The holder in another process is svchelper
 * in holdlock mode, which flocks the file and then prints "locked".
 */
#include "MyTools/FileRunLock.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

class TestFileRunLock : public QObject {
    Q_OBJECT

private slots:
    void exclusiveWithinProcessAndLeavesNoFile();
    void heldByOtherProcessUntilItDies();
    void noLockNoRun();
    void lockFileFor_data();
    void lockFileFor();
    void oneLockForEveryNameOfTheSettingsFile();
};

void TestFileRunLock::exclusiveWithinProcessAndLeavesNoFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sicherung/abc.lock");
    // Two objects on one path in one process: the lock must hold between them, not only between
    // processes.
    FileRunLock first(path), second(path);
    QVERIFY(first.tryLock());
    // tryLock makes the missing sicherung folder, with no permission bits for group or others.
    QCOMPARE(QFileInfo(dir.filePath("sicherung")).permissions() & 0x0077, QFileDevice::Permissions());
    const Result<> refused = second.tryLock();
    QVERIFY(!refused);
    // The reason names this process's pid, as the holder is in the same process.
    QCOMPARE(refused.reason(),
             QStringLiteral("Eine Sicherung mit diesen Einstellungen läuft bereits (Prozess %1).")
                 .arg(::getpid()));
    // Taking the lock again on the object that already holds it is refused too.
    QVERIFY(!first.tryLock());
    first.unlock();
    // unlock deletes the file, and only then can the second object take the lock, whose unlock
    // again leaves no file.
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(second.tryLock());
    second.unlock();
    QVERIFY(!QFileInfo::exists(path));
}

void TestFileRunLock::heldByOtherProcessUntilItDies()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sicherung.ini.lock");
    QProcess holder;
    holder.start(QStringLiteral(SVCHELPER), {"holdlock", path});
    // Waits for "locked", so that the child surely holds the flock before tryLock runs.
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readAll(), QByteArray("locked\n"));

    FileRunLock lock(path);
    const Result<> refused = lock.tryLock();
    QVERIFY(!refused);
    QVERIFY2(refused.reason().contains("läuft bereits"), qPrintable(refused.reason()));
    // The kernel drops a flock when its holder dies, so after the kill the same object's tryLock
    // succeeds without any unlock.
    holder.kill();
    QVERIFY(holder.waitForFinished(10000));
    QVERIFY(lock.tryLock());
}

void TestFileRunLock::noLockNoRun()
{
    // A file where the lock's folder belongs: no lock can be taken, so the run is refused (also as root).
    QTemporaryDir dir;
    // A plain file named sicherung stands where the lock's folder would have to be made.
    QFile(dir.filePath("sicherung")).open(QIODevice::WriteOnly);
    FileRunLock lock(dir.filePath("sicherung/abc.lock"));
    const Result<> refused = lock.tryLock();
    QVERIFY(!refused);
    // The reason names the lock file and ends by saying no backup is started without a lock.
    QVERIFY2(refused.reason().startsWith("Die Sperrdatei " + dir.filePath("sicherung/abc.lock") +
                                         " kann nicht angelegt werden: ") &&
                 refused.reason().endsWith("Ohne Sperre wird keine Sicherung gestartet."),
             qPrintable(refused.reason()));
}

void TestFileRunLock::lockFileFor_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("pattern");
    // The lock goes into a sicherung folder of the runtime folder, named by 32 hex digits derived
    // from the settings path.
    QTest::newRow("in the runtime folder") << "/home/anna/sicherung.ini"
                                           << "/run/user/1000"
                                           << "^/run/user/1000/sicherung/[0-9a-f]{32}\\.lock$";
    // A trailing slash on the runtime folder must give the same path, with no doubled slash.
    QTest::newRow("runtime folder with a slash") << "/home/anna/sicherung.ini"
                                                 << "/run/user/1000/"
                                                 << "^/run/user/1000/sicherung/[0-9a-f]{32}\\.lock$";
    // With an empty runtime folder the lock lies beside the settings file, named after it with
    // .lock added.
    QTest::newRow("no runtime folder: beside it") << "/home/anna/sicherung.ini"
                                                  << ""
                                                  << "^/home/anna/sicherung\\.ini\\.lock$";
}

void TestFileRunLock::lockFileFor()
{
    QFETCH(QString, settings);
    QFETCH(QString, runtime);
    QFETCH(QString, pattern);
    const QString file = FileRunLock::lockFileFor(settings, runtime);
    QVERIFY2(QRegularExpression(pattern).match(file).hasMatch(), qPrintable(file));
    // one file per settings file
    QCOMPARE(FileRunLock::lockFileFor(settings, runtime), file);
    // Any other settings path must give another file.
    QCOMPARE(FileRunLock::lockFileFor(settings + "2", runtime) == file, false);
}

void TestFileRunLock::oneLockForEveryNameOfTheSettingsFile()
{
    QTemporaryDir dir;
    // The real file lies in echt, with echt/lauf as runtime folder; verweis.ini links to the file
    // and ordner to the folder.
    QVERIFY(QDir(dir.path()).mkpath("echt/lauf"));
    QFile(dir.filePath("echt/profil.ini")).open(QIODevice::WriteOnly);
    QVERIFY(QFile::link(dir.filePath("echt/profil.ini"), dir.filePath("verweis.ini")));
    QVERIFY(QFile::link(dir.filePath("echt"), dir.filePath("ordner")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath("echt/lauf")));
    const QString lock = FileRunLock::lockFileForSettings(dir.filePath("echt/profil.ini"));
    QVERIFY(lock.startsWith(dir.filePath("echt/lauf/sicherung/")));
    // A link to the file, and a path through the linked folder with .. and ., give the same lock
    // as the real path.
    QCOMPARE(FileRunLock::lockFileForSettings(dir.filePath("verweis.ini")), lock);
    QCOMPARE(FileRunLock::lockFileForSettings(dir.filePath("ordner/../echt/./profil.ini")), lock);
    // a settings file the window has not written yet: by its real folder
    QCOMPARE(FileRunLock::lockFileForSettings(dir.filePath("ordner/neu.ini")),
             FileRunLock::lockFileFor(QDir(dir.filePath("echt")).canonicalPath() + "/neu.ini",
                                      dir.filePath("echt/lauf")));
    // no runtime folder (unset, relative, missing): beside the real file
    for (const char *value : {"", "relativ", "/gibt/es/nicht"}) {
        qputenv("XDG_RUNTIME_DIR", value);
        // Each of the three values falls back to the real file's canonical path, so even through
        // the link the lock lies beside profil.ini in echt.
        QCOMPARE(FileRunLock::lockFileForSettings(dir.filePath("verweis.ini")),
                 QDir(dir.filePath("echt")).canonicalPath() + "/profil.ini.lock");
    }
}

// Runs the tests without an application object.
QTEST_APPLESS_MAIN(TestFileRunLock)
#include "tst_FileRunLock.moc"
