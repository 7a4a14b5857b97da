// WinRar.exe at the limits of the classic ZIP format: more than 65,535 entries and a file over 4 GiB.
#include "tst_winrar_support.h"

#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <unistd.h>

using namespace winrartest;

class TestWinrarScale : public QObject {
    Q_OBJECT
private slots:
    void manyEntriesAndHugeFile();
};

void TestWinrarScale::manyEntriesAndHugeFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString src = dir.filePath(QStringLiteral("src"));
    const int folders = 70, perFolder = 1000; // 70,000 entries
    for (int f = 0; f < folders; ++f) {
        const QString folder = src + QStringLiteral("/d%1").arg(f);
        QVERIFY(QDir().mkpath(folder));
        for (int i = 0; i < perFolder; ++i) {
            const int fd = open(QFile::encodeName(folder + QStringLiteral("/f%1").arg(i)).constData(),
                                O_WRONLY | O_CREAT, 0644);
            QVERIFY(fd >= 0);
            if (i % 100 == 0) {
                QVERIFY(write(fd, "x", 1) == 1);
            }
            close(fd);
        }
    }
    // Sparse: 4 GiB + 4 KiB of zeros with a marker at the end, past the 32-bit limit.
    const qint64 hugeSize = (qint64(4) << 30) + 4096;
    const int fd =
        open(QFile::encodeName(src + QStringLiteral("/huge.bin")).constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(pwrite(fd, "ENDE", 4, hugeSize - 4), ssize_t(4));
    close(fd);

    const QString zip = dir.filePath(QStringLiteral("gross.zip"));
    const RunResult run = runExe({"u", "-r", zip, src + QStringLiteral("/*.*")});
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.contains(QStringLiteral("erstellt: 70001 Einträge.")));

    QVERIFY(unzipTest(zip).isEmpty());
    QString error;
    const auto entries = readWithPython(zip, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(entries.size(), folders * perFolder + 1);
    QCOMPARE(entries[QStringLiteral("huge.bin")].size, hugeSize);
    // zipfile read the whole entry and checked its CRC; the marker shows the end is where it belongs.
    QCOMPARE(entries[QStringLiteral("huge.bin")].tail, QByteArray(12, '\0') + "ENDE");
    QCOMPARE(entries[QStringLiteral("d69/f900")].sha256, sha256Of("x"));

    // An unchanged second run over the large archive changes nothing.
    const RunResult again = runExe({"u", "-r", zip, src + QStringLiteral("/*.*")});
    QCOMPARE(again.status, 0);
    QVERIFY(again.out.contains(QStringLiteral("ist aktuell: 70001 Einträge unverändert.")));
}

QTEST_GUILESS_MAIN(TestWinrarScale)
#include "tst_winrar_scale.moc"
