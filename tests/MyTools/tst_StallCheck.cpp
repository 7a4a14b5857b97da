#include "MyTools/InactivityWatch.h"
#include "MyTools/ProcessActivity.h"
#include "MyTools/ProgramStallCheck.h"

#include <QtTest>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

Q_DECLARE_METATYPE(std::vector<std::optional<WorkSample>>)

class TestStallCheck : public QObject {
    Q_OBJECT

private slots:
    void watch_data();
    void watch();
    void probeIsAskedOnlyEverySample();
    void endOfTheWorkEndsAStall();
    void programName_data();
    void programName();
    void treeWorkCountsChildrenAndMovesOnlyWithWork();
    void newThreadsWorkCountsOnlyThreadsStartedSince();
    void limitFromTheEnvironment_data();
    void limitFromTheEnvironment();
};

// Samples one second apart (the watch's limit is 4 s, so it samples every second); "S" and "R" are the events
// expected at each sample, "-" none.
void TestStallCheck::watch_data()
{
    using Samples = std::vector<std::optional<WorkSample>>;
    QTest::addColumn<Samples>("samples");
    QTest::addColumn<QString>("events");
    QTest::addColumn<qint64>("lastSilenceMs");
    const WorkSample quiet{100, 50};
    QTest::newRow("nothing done for the limit")
        << Samples{quiet, quiet, quiet, quiet, quiet, quiet} << "----S-" << qint64(4000);
    QTest::newRow("io now and then") << Samples{quiet, quiet, quiet, WorkSample{101, 50}, quiet, quiet, quiet}
                                     << "-------" << qint64(0);
    QTest::newRow("stalled, works again, stalls again") << Samples{quiet,
                                                                   quiet,
                                                                   quiet,
                                                                   quiet,
                                                                   quiet,
                                                                   WorkSample{200, 50},
                                                                   WorkSample{200, 50},
                                                                   WorkSample{200, 50},
                                                                   WorkSample{200, 50},
                                                                   WorkSample{200, 50}}
                                                        << "----SR---S" << qint64(4000);
    QTest::newRow("a child ended: counts went down")
        << Samples{quiet, quiet, quiet, quiet, quiet, WorkSample{40, 20}} << "----SR" << qint64(5000);
    QTest::newRow("computing without io is work") << Samples{quiet,
                                                             WorkSample{100, 900},
                                                             WorkSample{100, 1900},
                                                             WorkSample{100, 2900},
                                                             WorkSample{100, 3900},
                                                             WorkSample{100, 4900}}
                                                  << "------" << qint64(0);
    // A thread that wakes four times a second uses a few milliseconds; a fiftieth of the silence is work.
    QTest::newRow("a waking timer thread is no work")
        << Samples{quiet, WorkSample{100, 51}, WorkSample{100, 52}, WorkSample{100, 53}, WorkSample{100, 54}}
        << "----S" << qint64(4000);
    QTest::newRow("a fiftieth of the silence is work")
        << Samples{quiet, quiet, quiet, WorkSample{100, 50 + 3000 / 50}, quiet} << "-----" << qint64(0);
    QTest::newRow("unreadable: never stalled")
        << Samples{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}
        << "------" << qint64(0);
    QTest::newRow("gone unreadable after the start")
        << Samples{quiet, std::nullopt, std::nullopt, std::nullopt, std::nullopt, quiet} << "-----S"
        << qint64(5000);
}

void TestStallCheck::watch()
{
    QFETCH(std::vector<std::optional<WorkSample>>, samples);
    QFETCH(QString, events);
    std::size_t next = 0;
    InactivityWatch watch(4000, [&] { return samples.at(next++); });
    QCOMPARE(watch.sampleMs(), qint64(1000));
    QString seen;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        switch (watch.poll(qint64(i) * 1000)) {
        case InactivityWatch::Event::None:
            seen += u'-';
            break;
        case InactivityWatch::Event::Stalled:
            seen += u'S';
            break;
        case InactivityWatch::Event::Resumed:
            seen += u'R';
            break;
        }
    }
    QCOMPARE(seen, events);
    QCOMPARE(next, samples.size());
    QTEST(watch.silentMs(), "lastSilenceMs");
}

void TestStallCheck::probeIsAskedOnlyEverySample()
{
    int asked = 0;
    InactivityWatch watch(10 * 60 * 1000, [&] {
        ++asked;
        return WorkSample{};
    });
    QCOMPARE(watch.sampleMs(), qint64(10 * 1000));
    for (qint64 now = 0; now < 60 * 1000; now += 100) {
        watch.poll(now);
    }
    QCOMPARE(asked, 6);
}

void TestStallCheck::endOfTheWorkEndsAStall()
{
    InactivityWatch quiet(1000, [] { return WorkSample{}; });
    QCOMPARE(quiet.poll(0), InactivityWatch::Event::None);
    QCOMPARE(quiet.ended(500), InactivityWatch::Event::None); // not stalled: nothing to end
    InactivityWatch stalled(1000, [] { return WorkSample{}; });
    stalled.poll(0);
    QCOMPARE(stalled.poll(1000), InactivityWatch::Event::Stalled);
    QCOMPARE(stalled.ended(1600), InactivityWatch::Event::Resumed);
    QCOMPARE(stalled.silentMs(), qint64(1600));
    QCOMPARE(stalled.ended(1700), InactivityWatch::Event::None);
}

void TestStallCheck::programName_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("name");
    QTest::newRow("program") << "/opt/x/svchelper" << QStringList{"stall"} << "svchelper";
    QTest::newRow("copier through Cmd.exe")
        << "/opt/sicherung/Cmd.exe" << QStringList{"/c", "robocopy", "/a", "/b", "/S"} << "robocopy";
    QTest::newRow("archiver command line, quoted path")
        << "/opt/sicherung/Cmd.exe"
        << QStringList{"/C", "\"/opt/mein programm/WinRar.exe\" u -r x.zip a\\*.*"} << "WinRar.exe";
    QTest::newRow("Cmd.exe without a command") << "/opt/sicherung/Cmd.exe" << QStringList{"/C"} << "Cmd.exe";
    QTest::newRow("Cmd.exe with another switch")
        << "/opt/sicherung/Cmd.exe" << QStringList{"/K", "robocopy"} << "Cmd.exe";
}

void TestStallCheck::programName()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QTEST(stalledProgramName(program, arguments), "name");
}

// A real child that waits on a pipe, with a grandchild of its own: its work stands still while it waits,
// moves when the grandchild writes, and is nothing once the child is gone.
void TestStallCheck::treeWorkCountsChildrenAndMovesOnlyWithWork()
{
    int go[2];
    QVERIFY(::pipe(go) == 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0); // so that the grandchild ends with it
        ::close(go[1]);
        if (::fork() == 0) {
            char byte = 0;
            (void)::read(go[0], &byte, 1);
            const int null = ::open("/dev/null", O_WRONLY);
            const std::string bytes(1 << 20, 'x');
            (void)::write(null, bytes.data(), bytes.size());
            ::pause();
            _exit(0);
        }
        ::pause();
        _exit(0);
    }
    ::setpgid(child, child);
    ::close(go[0]);
    QTest::qWait(200);
    const std::optional<WorkSample> before = processTreeWork(child);
    QVERIFY(before.has_value());
    QTest::qWait(300);
    const std::optional<WorkSample> still = processTreeWork(child);
    QVERIFY(still.has_value());
    QCOMPARE(still->io, before->io);
    QVERIFY(::write(go[1], "g", 1) == 1);
    QTest::qWait(300);
    const std::optional<WorkSample> after = processTreeWork(child);
    QVERIFY(after.has_value());
    QVERIFY2(after->io >= before->io + (1 << 20), qPrintable(QString::number(after->io - before->io)));
    ::kill(-child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    QVERIFY(!processTreeWork(child).has_value());
    ::close(go[1]);
}

// A thread started after the snapshot waits, then writes 1 MiB: only its counts are summed, and they move
// only with its work. The thread that reads /dev/zero before it was started is left out.
void TestStallCheck::newThreadsWorkCountsOnlyThreadsStartedSince()
{
    const std::vector<pid_t> before = ownThreads();
    QVERIFY(!before.empty());
    QVERIFY(!newThreadsWork(before).has_value());
    std::mutex mutex;
    std::condition_variable wake;
    bool go = false;
    bool end = false;
    std::thread worker([&] {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&go] { return go; });
        const int null = ::open("/dev/null", O_WRONLY);
        const std::string bytes(1 << 20, 'x');
        (void)::write(null, bytes.data(), bytes.size());
        ::close(null);
        wake.wait(lock, [&end] { return end; }); // a thread that ended takes its counts along
    });
    QTest::qWait(100);
    const std::optional<WorkSample> waiting = newThreadsWork(before);
    QVERIFY(waiting.has_value());
    char buffer[65536];
    const int zero = ::open("/dev/zero", O_RDONLY);
    QCOMPARE(::read(zero, buffer, sizeof buffer), ssize_t(sizeof buffer)); // on this thread: not counted
    ::close(zero);
    QCOMPARE(newThreadsWork(before)->io, waiting->io);
    {
        const std::lock_guard lock(mutex);
        go = true;
    }
    wake.notify_one();
    QTest::qWait(100);
    const std::optional<WorkSample> worked = newThreadsWork(before);
    QVERIFY(worked.has_value());
    QVERIFY(worked->io >= waiting->io + (1 << 20));
    {
        const std::lock_guard lock(mutex);
        end = true;
    }
    wake.notify_one();
    worker.join();
}

void TestStallCheck::limitFromTheEnvironment_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("limitMs");
    QTest::newRow("unset") << QByteArray() << kStallLimitMs;
    QTest::newRow("an hour") << QByteArray("60") << qint64(3600 * 1000);
    QTest::newRow("a fraction") << QByteArray("0.01") << qint64(600);
    QTest::newRow("zero") << QByteArray("0") << kStallLimitMs;
    QTest::newRow("negative") << QByteArray("-5") << kStallLimitMs;
    QTest::newRow("German decimal comma") << QByteArray("0,5") << kStallLimitMs;
    QTest::newRow("text") << QByteArray("lang") << kStallLimitMs;
    QTest::newRow("not a number") << QByteArray("nan") << kStallLimitMs;
}

void TestStallCheck::limitFromTheEnvironment()
{
    QFETCH(QByteArray, value);
    if (value.isNull()) {
        qunsetenv("SICHERUNG_STALL_MINUTES");
    } else {
        qputenv("SICHERUNG_STALL_MINUTES", value);
    }
    QTEST(stallLimitFromEnvironment(), "limitMs");
    qunsetenv("SICHERUNG_STALL_MINUTES");
}

QTEST_GUILESS_MAIN(TestStallCheck)
#include "tst_StallCheck.moc"
