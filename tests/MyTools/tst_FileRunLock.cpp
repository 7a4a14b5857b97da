#include "MyTools/FileRunLock.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestFileRunLock : public QObject {
    Q_OBJECT

private slots:
    void exclusiveWithinProcess();
    void heldByOtherProcessUntilItDies();
};

void TestFileRunLock::exclusiveWithinProcess()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sicherung.ini.lock");
    FileRunLock first(path), second(path);
    QVERIFY(first.tryLock());
    const Result<> refused = second.tryLock();
    QVERIFY(!refused);
    QVERIFY(refused.reason().contains(path));
    QVERIFY(!first.tryLock());
    first.unlock();
    QVERIFY(second.tryLock());
}

void TestFileRunLock::heldByOtherProcessUntilItDies()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sicherung.ini.lock");
    QProcess holder;
    holder.start(QStringLiteral(SVCHELPER), {"holdlock", path});
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readAll(), QByteArray("locked\n"));

    FileRunLock lock(path);
    const Result<> refused = lock.tryLock();
    QVERIFY(!refused);
    QVERIFY(refused.reason().contains(path));
    holder.kill();
    QVERIFY(holder.waitForFinished(10000));
    QVERIFY(lock.tryLock());
}

QTEST_APPLESS_MAIN(TestFileRunLock)
#include "tst_FileRunLock.moc"
