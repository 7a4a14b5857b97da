// Only the call that a flag gives is checked here; nothing is ever sent.
#include "MyTools/LogindShutdown.h"

#include <QtTest>

class TestLogindShutdown : public QObject {
    Q_OBJECT

private slots:
    // Each row names a flag, whether the flags variants are asked for, and the method and single
    // argument expected.
    void call_data();
    void call();
};

void TestLogindShutdown::call_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("withFlags");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariant>("argument");

    // The flags variants take a quint64 of flags, zero in every row here.
    const QVariant noFlags = QVariant::fromValue<quint64>(0);
    QTest::newRow("5: forced shutdown") << 5 << true << "PowerOffWithFlags" << noFlags;
    QTest::newRow("1: shutdown") << 1 << true << "PowerOffWithFlags" << noFlags;
    // Without the flags variants, power off and restart take a single bool false instead.
    QTest::newRow("5 on an older logind") << 5 << false << "PowerOff" << QVariant(false);
    QTest::newRow("8: power off") << 8 << true << "PowerOffWithFlags" << noFlags;
    QTest::newRow("6: forced restart") << 6 << true << "RebootWithFlags" << noFlags;
    QTest::newRow("2 on an older logind") << 2 << false << "Reboot" << QVariant(false);
    // Log off terminates the session named by the second argument to buildShutdownCall, whether or
    // not the flags variants are asked for.
    QTest::newRow("0: log off") << 0 << true << "TerminateSession" << QVariant(QStringLiteral("c7"));
    QTest::newRow("4: forced log off") << 4 << false << "TerminateSession" << QVariant(QStringLiteral("c7"));
}

void TestLogindShutdown::call()
{
    QFETCH(int, flag);
    QFETCH(bool, withFlags);
    QFETCH(QString, method);
    QFETCH(QVariant, argument);
    const QDBusMessage call = buildShutdownCall(quint16(flag), QStringLiteral("c7"), withFlags);
    QCOMPARE(call.type(), QDBusMessage::MethodCallMessage);
    QCOMPARE(call.service(), QStringLiteral("org.freedesktop.login1"));
    QCOMPARE(call.path(), QStringLiteral("/org/freedesktop/login1"));
    QCOMPARE(call.interface(), QStringLiteral("org.freedesktop.login1.Manager"));
    QCOMPARE(call.member(), method);
    QCOMPARE(call.arguments(), QVariantList{argument});
    // The argument's type is checked apart from its value, so that a zero or false of another type
    // cannot pass for the D-Bus argument expected.
    QCOMPARE(call.arguments().first().metaType(), argument.metaType());
    // The call must not ask the user for authorization while the run shuts down.
    QVERIFY(!call.isInteractiveAuthorizationAllowed());
}

QTEST_APPLESS_MAIN(TestLogindShutdown)
#include "tst_LogindShutdown.moc"
