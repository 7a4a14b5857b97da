// The file operations watched for stalls: one whose open waits in the kernel, as on a share that does not
// answer, leaves the window served and is told, and its result still arrives. What each call returns is the
// contract test's (tst_ServiceContract).
#include "MyTools/LinuxFileSystem.h"
#include "MyTools/WatchedFileSystem.h"
#include "common/HeldOpens.h"
#include "common/RecordingStall.h"
#include "common/ServedTicks.h"

#include <QTemporaryDir>
#include <QtTest>

class TestWatchedFileSystem : public QObject {
    Q_OBJECT

private slots:
    void hangingCallServesEventsAndIsTold()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("ziel");
        QVERIFY(QDir().mkpath(target + "/Bilder") && QDir().mkpath(target + "/Texte"));
        const HeldOpens held(target, 1500);
        if (!held.held()) {
            QSKIP("no fanotify here (it needs CAP_SYS_ADMIN)");
        }
        ServedTicks ticks;
        RecordingStall stall;
        LinuxFileSystem inner;

        QStringList found = WatchedFileSystem(inner, &stall, 300).subdirectories(target);

        found.sort();
        QCOMPARE(found, (QStringList{"Bilder", "Texte"}));
        QVERIFY2(ticks.count() >= 10, qPrintable(QString::number(ticks.count())));
        const QString name = QStringLiteral("Die Prüfung von ") + target;
        QCOMPARE(stall.events, (QStringList{"stalled " + name, "resumed " + name}));
    }
};

QTEST_GUILESS_MAIN(TestWatchedFileSystem)
#include "tst_WatchedFileSystem.moc"
