/*
 * Checks what the program reports when a helper program stops making progress and when it starts
 * again. Each report always goes to the log callback. It goes to the notifier as well only when
 * the notice is set as unattended. The notification summary carries the base name of the settings
 * file ("nacht" from nacht.ini). A notifier that reports a failure adds its own log line between
 * the stall line and the resume line. The stall is given in seconds and shown in minutes or
 * seconds.
 */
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
    // Expected log line for a stall reported after 910 s; the extra 10 s do not show, so the text
    // reads "15 Minuten".
    const QString stalled =
        QStringLiteral("robocopy kommt seit 15 Minuten nicht voran: ein Laufwerk oder eine Netzwerkfreigabe "
                       "antwortet wohl nicht. Die Sicherung wartet weiter; prüfen Sie die Verbindung zu den "
                       "Quell- und Zielordnern.");
    const QString resumed = QStringLiteral("robocopy kommt wieder voran (nach 61 Minuten ohne Fortschritt).");
    QTest::newRow("started by hand: the log only")
        << false << QString() << QStringList{stalled, resumed} << 0;
    QTest::newRow("nobody watches: the desktop too")
        << true << QString() << QStringList{stalled, resumed} << 2;
    // A notifier that fails records a single attempt. Its failure text becomes a log line of its
    // own, and the resume line goes to the log only.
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
        // The summary quotes the settings file's base name, with no folder and no ".ini".
        QCOMPARE(notifier.sent[0].summary, QStringLiteral("Sicherung \"nacht\" hängt"));
        QCOMPARE(notifier.sent[0].body, lines[0]);
        // A stall is not sent as critical.
        QVERIFY(!notifier.sent[0].critical);
    }
    if (notifier.sent.size() > 1) {
        QCOMPARE(notifier.sent[1].summary, QStringLiteral("Sicherung \"nacht\" kommt wieder voran"));
        QCOMPARE(notifier.sent[1].body, lines.last());
    }
    // One minute takes the singular, and below a minute the text counts seconds.
    QVERIFY(StallNotice::stalledText(QStringLiteral("WinRar.exe"), 60)
                .startsWith(QStringLiteral("WinRar.exe kommt seit 1 Minute nicht voran")));
    QVERIFY(StallNotice::stalledText(QStringLiteral("WinRar.exe"), 30)
                .startsWith(QStringLiteral("WinRar.exe kommt seit 30 Sekunden nicht voran")));
}

QTEST_GUILESS_MAIN(TestStallNotice)
#include "tst_StallNotice.moc"
