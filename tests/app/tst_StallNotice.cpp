#include "app/StallNotice.h"
#include "common/FakeNotifier.h"

#include <QtTest>

class TestStallNotice : public QObject {
    Q_OBJECT

private slots:
    void toldInTheLogAndToTheDesktopWhenNobodyWatches_data();
    void toldInTheLogAndToTheDesktopWhenNobodyWatches();
};

void TestStallNotice::toldInTheLogAndToTheDesktopWhenNobodyWatches_data()
{
    QTest::addColumn<bool>("unattended");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("notifications");
    const QString stalled = QStringLiteral(
        "robocopy arbeitet seit 15 Minuten nicht mehr: ein Laufwerk oder eine Netzwerkfreigabe "
        "antwortet wohl nicht. Die Sicherung wartet weiter; prüfen Sie die Verbindung zu den "
        "Quell- und Zielordnern.");
    const QString resumed = QStringLiteral("robocopy arbeitet wieder (nach 61 Minuten ohne Fortschritt).");
    QTest::newRow("started by hand: the log only")
        << false << QString() << QStringList{stalled, resumed} << 0;
    QTest::newRow("nobody watches: the desktop too")
        << true << QString() << QStringList{stalled, resumed} << 1;
    QTest::newRow("the desktop did not take it")
        << true << QStringLiteral("keine Antwort")
        << QStringList{stalled, QStringLiteral("Keine Benachrichtigung auf dem Desktop: keine Antwort"),
                       resumed}
        << 1;
}

void TestStallNotice::toldInTheLogAndToTheDesktopWhenNobodyWatches()
{
    QFETCH(bool, unattended);
    QFETCH(QString, failure);
    FakeNotifier notifier;
    notifier.failure = failure;
    StallNotice notice(QStringLiteral("/home/anna/.config/sicherung/nacht.ini"));
    QStringList lines;
    notice.setLog([&lines](const QString &line) { lines << line; });
    notice.setNotifier(&notifier);
    notice.setUnattended(unattended);
    notice.stalled(QStringLiteral("robocopy"), 15 * 60 + 10);
    notice.resumed(QStringLiteral("robocopy"), 61 * 60);
    QTEST(lines, "lines");
    QTEST(int(notifier.sent.size()), "notifications");
    if (!notifier.sent.isEmpty()) {
        QCOMPARE(notifier.sent[0].summary, QStringLiteral("Sicherung \"nacht\" hängt"));
        QCOMPARE(notifier.sent[0].body, lines[0]);
        QVERIFY(!notifier.sent[0].critical);
    }
    QCOMPARE(StallNotice::stalledText(QStringLiteral("WinRar.exe"), 60).left(34),
             QStringLiteral("WinRar.exe arbeitet seit 1 Minute "));
    QCOMPARE(StallNotice::stalledText(QStringLiteral("WinRar.exe"), 30).left(36),
             QStringLiteral("WinRar.exe arbeitet seit 30 Sekunden"));
}

QTEST_GUILESS_MAIN(TestStallNotice)
#include "tst_StallNotice.moc"
