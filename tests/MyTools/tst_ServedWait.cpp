#include "MyTools/ServedWait.h"

#include <QTimer>
#include <QtTest>
#include <thread>

class TestServedWait : public QObject {
    Q_OBJECT

private slots:
    void eventsAreServedWhileTheWorkRuns();
    void elsewhereTheWorkRunsDirectly();
};

// Work of 300 ms: a timer of the application fires meanwhile, and the work runs on a thread of its own.
void TestServedWait::eventsAreServedWhileTheWorkRuns()
{
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    timer.start(20);
    std::thread::id workedOn;
    bool done = false;
    runServingEvents([&] {
        workedOn = std::this_thread::get_id();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        done = true;
    });
    QVERIFY(done);
    QVERIFY(workedOn != std::this_thread::get_id());
    QVERIFY2(ticks >= 4, qPrintable(QString::number(ticks)));
}

// On a thread that is not the application's there is no window to serve: the work runs there.
void TestServedWait::elsewhereTheWorkRunsDirectly()
{
    std::thread::id caller;
    std::thread::id workedOn;
    std::thread other([&] {
        caller = std::this_thread::get_id();
        runServingEvents([&] { workedOn = std::this_thread::get_id(); });
    });
    other.join();
    QVERIFY(workedOn == caller);
}

QTEST_GUILESS_MAIN(TestServedWait)
#include "tst_ServedWait.moc"
