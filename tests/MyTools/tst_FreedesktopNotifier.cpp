// Desktop notifications on a private session bus with the tests' own notification service (ctest runs this
// under dbus-run-session); never the user's desktop.
#include "MyTools/FreedesktopNotifier.h"
#include "common/FakeNotificationService.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

// Each slot with a _data partner runs once per row added there, and QFETCH/QTEST read that row's
// columns by name.
class TestFreedesktopNotifier : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void busAddress_data();
    void busAddress();
    void serviceGetsTheNotification_data();
    void serviceGetsTheNotification();
    void serviceMissingOrSilentIsAFailure_data();
    void serviceMissingOrSilentIsAFailure();
    void withoutSessionBusThereIsNoOneToTell_data();
    void withoutSessionBusThereIsNoOneToTell();
};

void TestFreedesktopNotifier::initTestCase()
{
    // initTestCase runs before every other slot, so no later slot can start a fake notification
    // service on a bus other than the private one.
    QVERIFY2(onPrivateBus(), "run by ctest, which gives the test a bus of its own (dbus-run-session)");
}

void TestFreedesktopNotifier::busAddress_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("runtimeDir");
    QTest::addColumn<bool>("socket");
    QTest::addColumn<QString>("address");
    // A set variable wins even when a socket also exists in the runtime folder.
    QTest::newRow("variable set") << "unix:path=/tmp/b"
                                  << "/run/user/1000" << true << "unix:path=/tmp/b";
    // With no variable, the address is built from the runtime folder plus "/bus" when the socket
    // is there: "/run/user/1000" gives "unix:path=/run/user/1000/bus".
    QTest::newRow("user bus of systemd") << ""
                                         << "/run/user/1000" << true << "unix:path=/run/user/1000/bus";
    // An empty result stands for no session bus, whether the socket is missing or there is no
    // runtime folder at all.
    QTest::newRow("runtime folder without bus") << ""
                                                << "/run/user/1000" << false << "";
    QTest::newRow("nothing (cron)") << ""
                                    << "" << false << "";
}

void TestFreedesktopNotifier::busAddress()
{
    QFETCH(QString, variable);
    QFETCH(QString, runtimeDir);
    QFETCH(bool, socket);
    QTEST(sessionBusAddress(variable, runtimeDir, socket), "address");
}

void TestFreedesktopNotifier::serviceGetsTheNotification_data()
{
    QTest::addColumn<QString>("capabilities");
    QTest::addColumn<bool>("critical");
    QTest::addColumn<QString>("shownBody");
    // The body holds &, < and > and a double quote, the characters that markup would read as
    // markup.
    const QString body = QStringLiteral("Copy1 \"/home/anna/A & B <neu>/\" -> Fehler");
    QTest::newRow("plain text, failure") << "body" << true << body;
    // Only a service that announces body-markup gets &, < and > escaped as entities; the double
    // quote is left as it is, and plain text goes through unchanged.
    QTest::newRow("markup, warning") << "body,body-markup" << false
                                     << "Copy1 \"/home/anna/A &amp; B &lt;neu&gt;/\" -&gt; Fehler";
}

void TestFreedesktopNotifier::serviceGetsTheNotification()
{
    QFETCH(QString, capabilities);
    QFETCH(bool, critical);
    QFETCH(QString, shownBody);
    // The capabilities column is passed on as one comma-separated argument.
    FakeNotificationService service({QStringLiteral("--capabilities"), capabilities});
    QVERIFY(service.running());
    FreedesktopNotifier notifier;
    const Result<Notifier::Delivery> sent =
        notifier.notify({QStringLiteral("Sicherung \"nacht\" fehlgeschlagen"),
                         QStringLiteral("Copy1 \"/home/anna/A & B <neu>/\" -> Fehler"), critical});
    QVERIFY2(sent, qPrintable(sent.reason()));
    QCOMPARE(*sent, Notifier::Delivery::Shown);
    const QList<QJsonObject> calls = service.calls();
    QCOMPARE(calls.size(), 1);
    const QJsonObject &call = calls.first();
    QCOMPARE(call["app_name"].toString(), QStringLiteral("Sicherung"));
    QCOMPARE(call["app_icon"].toString(), QStringLiteral("sicherung"));
    // Under the freedesktop notification spec, 0 asks for a new notification rather than replacing
    // one.
    QCOMPARE(call["replaces_id"].toInt(), 0);
    QCOMPARE(call["summary"].toString(), QStringLiteral("Sicherung \"nacht\" fehlgeschlagen"));
    QCOMPARE(call["body"].toString(), shownBody);
    QCOMPARE(call["actions"].toArray().size(), 0);
    QCOMPARE(call["hints"].toObject()["desktop-entry"].toString(), QStringLiteral("sicherung"));
    // The spec's urgency levels: 1 is normal, 2 is critical.
    QCOMPARE(call["hints"].toObject()["urgency"].toInt(), critical ? 2 : 1);
    // The urgency hint must travel as a D-Bus byte (signature y), not as an int.
    QCOMPARE(call["hints"].toObject()["urgency:type"].toString(), QStringLiteral("y"));
    // -1 leaves the expiry to the notification server.
    QCOMPARE(call["expire_timeout"].toInt(), -1);
}

void TestFreedesktopNotifier::serviceMissingOrSilentIsAFailure_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<QStringList>("serviceArgs");
    QTest::addColumn<QString>("reason");
    // The first row starts no service at all.
    QTest::newRow("no notification service")
        << false << QStringList() << "Auf dem Sitzungsbus läuft kein Benachrichtigungsdienst.";
    // The second row starts a service that takes the call but never replies.
    QTest::newRow("a service that never answers")
        << true << QStringList{QStringLiteral("--silent")} << "Der Benachrichtigungsdienst antwortet nicht.";
}

void TestFreedesktopNotifier::serviceMissingOrSilentIsAFailure()
{
    QFETCH(bool, running);
    QFETCH(QStringList, serviceArgs);
    std::unique_ptr<FakeNotificationService> service;
    if (running) {
        service = std::make_unique<FakeNotificationService>(serviceArgs);
        QVERIFY(service->running());
    }
    FreedesktopNotifier notifier(300);
    const Result<Notifier::Delivery> sent = notifier.notify({QStringLiteral("S"), QStringLiteral("B"), true});
    QVERIFY(!sent);
    QTEST(sent.reason(), "reason");
    // The silent service must not have recorded the notification as received.
    if (service)
        QCOMPARE(service->calls().size(), 0);
}

void TestFreedesktopNotifier::withoutSessionBusThereIsNoOneToTell_data()
{
    QTest::addColumn<QString>("address"); // "-": unset
    QTest::newRow("no address, runtime folder without a bus") << "-";
    QTest::newRow("address of an ended session") << "unix:path=/nonexistent/bus";
}

void TestFreedesktopNotifier::withoutSessionBusThereIsNoOneToTell()
{
    QFETCH(QString, address);
    // The service runs on the test's private bus, so a notifier that reached that bus anyway would
    // show up as a recorded call.
    FakeNotificationService service;
    QVERIFY(service.running());
    // Both variables are saved so that they can be put back before any check; a failing QVERIFY
    // returns early and would otherwise leave the changed environment for later slots.
    const QByteArray busAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir emptyRuntime;
    QVERIFY(emptyRuntime.isValid());
    // An empty runtime folder has no "bus" socket, the same case as the "runtime folder without
    // bus" row above.
    qputenv("XDG_RUNTIME_DIR", emptyRuntime.path().toUtf8());
    if (address == u"-")
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    const Result<Notifier::Delivery> sent =
        FreedesktopNotifier().notify({QStringLiteral("S"), QStringLiteral("B"), true});
    qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress);
    qputenv("XDG_RUNTIME_DIR", runtimeDir);
    QVERIFY2(sent, qPrintable(sent.reason()));
    // Having no desktop to tell is a success with its own delivery value, not a failure.
    QCOMPARE(*sent, Notifier::Delivery::NoDesktop);
    QCOMPARE(service.calls().size(), 0);
}

// QTEST_GUILESS_MAIN gives the test a QCoreApplication without any GUI.
QTEST_GUILESS_MAIN(TestFreedesktopNotifier)
#include "tst_FreedesktopNotifier.moc"
