#include "MyTools/Subprocess.h"

#include <QtTest>
#include <csignal>

namespace {

pid_t shell(const QString &script)
{
    subprocess::StartOptions start;
    start.program = QStringLiteral("/bin/sh");
    start.arguments = {QStringLiteral("-c"), script};
    start.nullInput = true;
    return subprocess::spawn(start);
}

} // namespace

class TestSubprocess : public QObject {
    Q_OBJECT

private slots:
    void reapWithinWaitsForTheEnd_data();
    void reapWithinWaitsForTheEnd();
    void reapWithinLeavesARunningChild();
    void reapWithinOfAStranger();
};

void TestSubprocess::reapWithinWaitsForTheEnd_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("status");
    QTest::newRow("ended before the wait") << QStringLiteral("exit 5") << 5;
    // not yet ended when the wait begins: one wait must last until it has
    QTest::newRow("ends during the wait") << QStringLiteral("sleep 0.3; exit 6") << 6;
    QTest::newRow("killed during the wait") << QStringLiteral("sleep 0.3; kill -9 $$") << 128 + SIGKILL;
}

void TestSubprocess::reapWithinWaitsForTheEnd()
{
    QFETCH(QString, script);
    QFETCH(int, status);
    const pid_t pid = shell(script);
    QVERIFY(pid > 0);
    const std::optional<int> got = subprocess::reapWithin(pid, 120 * 1000);
    QVERIFY(got.has_value());
    QCOMPARE(*got, status);
}

void TestSubprocess::reapWithinLeavesARunningChild()
{
    const pid_t pid = shell(QStringLiteral("exec sleep 60"));
    QVERIFY(pid > 0);
    QCOMPARE(subprocess::reapWithin(pid, 10), std::nullopt);
    QCOMPARE(subprocess::reapWithin(pid, 0), std::nullopt);
    ::kill(pid, SIGTERM);
    QCOMPARE(subprocess::reapWithin(pid, 120 * 1000), std::optional<int>(128 + SIGTERM));
}

void TestSubprocess::reapWithinOfAStranger()
{
    // not a child of this process: counts as ended, so that no wait loops forever
    QCOMPARE(subprocess::reapWithin(1, 10), std::optional<int>(-1));
}

QTEST_GUILESS_MAIN(TestSubprocess)
#include "tst_Subprocess.moc"
