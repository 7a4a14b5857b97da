/*
 * Drives LinuxProgramRunner::StartAndWait against helper programs and checks what it hands to a
 * ProgramOutput, a progress listener and a stall listener, and what it returns. RecordingOutput
 * logs each call as a line in events, and its onShow hook runs on every show() call, so a test can
 * set closeAsked at a moment it chooses while the runner waits. init() gives each test and data
 * row a fresh temporary folder for pid files, markers and redirected standard error. The tests
 * read a ProgramResult three ways: its truth value says whether the program ran, reason() gives
 * the failure text, and *result gives the exit status, where the tests expect 128 plus a signal
 * number for an end by that signal and -1 for a wait that was given up.
 */
#include "MyTools/LinuxProgramRunner.h"
#include "MyTools/ProgramOutput.h"
#include "common/ProcessProbe.h"
#include "common/RecordingProgress.h"
#include "common/RecordingStall.h"

#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using processprobe::alive;
using processprobe::readPids;

namespace {

// An output that records what the runner does with it; onShow runs at each pass of the wait.
class RecordingOutput : public ProgramOutput {
public:
    // Tests set available to false to make the runner treat this output as one that cannot show
    // anything.
    bool canShow() const override { return available; }
    void open(const QString &program, const QStringList &arguments) override
    {
        // Joins program and arguments with '|' so the event shows exactly how the parameter string
        // was split, for example that "a b" stayed one argument.
        events << QStringLiteral("open ") + (QStringList{program} + arguments).join(QLatin1Char('|'));
    }
    void show(bool minimized) override
    {
        // Only the first show() is logged because the runner calls it repeatedly while waiting;
        // onShow below still runs on every call.
        if (!shown) {
            events << (minimized ? QStringLiteral("show minimised") : QStringLiteral("show"));
            shown = true;
        }
        if (onShow) {
            onShow(*this);
        }
    }
    void appendLine(const QString &line) override { events << line; }
    // The runner polls this while waiting; closeRequestEndsProcessGroup expects that once it is
    // true the program gets ended.
    bool closeRequested() const override { return closeAsked; }
    void close() override { events << QStringLiteral("close"); }

    bool available = true;
    bool shown = false;
    bool closeAsked = false;
    QStringList events;
    // Called on every show() pass; tests use it to raise closeAsked once a condition, such as a
    // marker file existing, is met.
    std::function<void(RecordingOutput &)> onShow;
};

} // namespace

class TestProgramRunner : public QObject {
    Q_OBJECT

private slots:
    // A fresh folder per test function and data row, so pid and marker files from one row never
    // reach the next.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void notStarted_data();
    void notStarted();
    void outputGetsCaptionAndLines_data();
    void outputGetsCaptionAndLines();
    void emptyParamString();
    void progressReachesTheListener();
    void stallIsTold_data();
    void stallIsTold();
    void closeRequestEndsProcessGroup_data();
    void closeRequestEndsProcessGroup();
    void closingTheWindowDuringACopyLeavesNoTemporaryFile();
    void pendingQuitEndsWaitProgramRuns();
    void withoutOutputGoesToStandardError_data();
    void withoutOutputGoesToStandardError();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Three paths that cannot be started: a folder, a path that does not exist, and an empty string.
void TestProgramRunner::notStarted_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("directory") << QStringLiteral("dir");
    QTest::newRow("missing file") << QStringLiteral("missing");
    QTest::newRow("empty") << QString();
}

void TestProgramRunner::notStarted()
{
    QFETCH(QString, file);
    QDir(m_dir->path()).mkdir("dir");
    RecordingOutput output;
    LinuxProgramRunner runner(&output);
    const ProgramResult result =
        runner.StartAndWait(file.isEmpty() ? file : m_dir->filePath(file), "", false);
    QVERIFY(!result);
    QVERIFY(!result.reason().isEmpty());
    // A failed start must leave the output untouched: no open, no show, no close.
    QCOMPARE(output.events, QStringList());
}

void TestProgramRunner::outputGetsCaptionAndLines_data()
{
    QTest::addColumn<bool>("minimized");
    QTest::newRow("normal") << false;
    QTest::newRow("minimised") << true;
}

void TestProgramRunner::outputGetsCaptionAndLines()
{
    QFETCH(bool, minimized);
    RecordingOutput output;
    LinuxProgramRunner runner(&output);
    // Mixes quotes, a backslash-escaped quote and shell characters; the expected events show the
    // runner splits on spaces, keeps quoted text together, unescapes \" and passes & and ; through
    // as plain arguments.
    const QString params = QStringLiteral("args \"a b\" c\\\"d & ;x");
    const ProgramResult result = runner.StartAndWait(QStringLiteral(SVCHELPER), params, minimized);
    QVERIFY2(result, qPrintable(result.reason()));
    QCOMPARE(*result, 4); // the number of arguments after the mode
    // Expected order: open with the split arguments, one show in the requested mode, one bracketed
    // line per argument from the helper, then close.
    QCOMPARE(output.events,
             (QStringList{QStringLiteral("open " SVCHELPER "|args|a b|c\"d|&|;x"),
                          minimized ? "show minimised" : "show", "[a b]", "[c\"d]", "[&]", "[;x]", "close"}));
}

void TestProgramRunner::emptyParamString()
{
    LinuxProgramRunner runner;
    // A null parameter string must start the helper with no arguments rather than one empty
    // argument; the test expects the helper to answer that with 64.
    const ProgramResult result = runner.StartAndWait(QStringLiteral(SVCHELPER), QString(), false);
    QVERIFY2(result, qPrintable(result.reason()));
    QCOMPARE(*result, 64); // the helper without arguments
}

void TestProgramRunner::closeRequestEndsProcessGroup_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("status");
    // A program that honours SIGTERM ends with 128 + SIGTERM; one that ignores it must be ended
    // with SIGKILL and so reports 128 + SIGKILL.
    QTest::newRow("ends on SIGTERM") << QStringLiteral("sleep") << 128 + SIGTERM;
    QTest::newRow("ignores SIGTERM") << QStringLiteral("stubborn") << 128 + SIGKILL;
}

void TestProgramRunner::closeRequestEndsProcessGroup()
{
    QFETCH(QString, mode);
    QFETCH(int, status);
    const QString pidFile = m_dir->filePath("pids");
    RecordingOutput output;
    output.onShow = [&](RecordingOutput &self) {
        // Close is asked for only once two pids are in the file, so the process group being ended
        // already holds the helper and its child.
        self.closeAsked = self.closeAsked || readPids(pidFile).size() == 2;
    };
    LinuxProgramRunner runner(&output);
    const ProgramResult result =
        runner.StartAndWait(QStringLiteral(SVCHELPER), mode + " 30 " + pidFile, false);
    QVERIFY2(result, qPrintable(result.reason()));
    QCOMPARE(*result, status);
    QCOMPARE(output.events.last(), QStringLiteral("close"));
    const QList<pid_t> pids = readPids(pidFile);
    QCOMPARE(pids.size(), 2);
    // QTRY because the runner does not wait for the child, which may end a moment after the call
    // returns.
    QTRY_VERIFY(!alive(pids[1])); // the child of the program, in its group, ends too
}

void TestProgramRunner::closingTheWindowDuringACopyLeavesNoTemporaryFile()
{
    // As the copy step runs it: Cmd.exe /c robocopy ..., here the robocopy that pauses for certain while its
    // first temporary file exists; the window is closed at that moment.
    const QString src = m_dir->filePath("quelle"), dst = m_dir->filePath("ziel"),
                  marker = m_dir->filePath("pausiert");
    QVERIFY(QDir().mkpath(src));
    QFile file(src + "/a.txt");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Inhalt");
    file.close();
    // an older copy, which robocopy replaces by way of a temporary name (a new file is written unnamed)
    QVERIFY(QDir().mkpath(dst));
    QFile older(dst + "/a.txt");
    QVERIFY(older.open(QIODevice::WriteOnly));
    older.write("alt");
    older.close();
    // The started program inherits this variable; the test expects the paused copy program to
    // create the marker and write its pid there while its temporary file exists.
    qputenv("SICHERUNG_PAUSE_MARKER", QFile::encodeName(marker));
    RecordingOutput output;
    output.onShow = [&](RecordingOutput &self) {
        // Close is requested as soon as the marker exists, that is, in the middle of the copy.
        self.closeAsked = self.closeAsked || QFile::exists(marker);
    };
    LinuxProgramRunner runner(&output);
    const ProgramResult result =
        runner.StartAndWait(QStringLiteral(SICHERUNG_BIN_DIR "/Cmd.exe"),
                            "/c " ROBOCOPY_PAUSED " " + src + " " + dst + " /S", false);
    qunsetenv("SICHERUNG_PAUSE_MARKER");
    QVERIFY2(result, qPrintable(result.reason()));
    QCOMPARE(*result, 128 + SIGTERM); // Cmd.exe waited for robocopy, which ended by the signal
    QVERIFY(!alive(readPids(marker).value(0)));
    // Hidden is included so that a dot-named temporary file would also be listed; only the copied
    // name may remain.
    QCOMPARE(QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"a.txt"});
    QVERIFY(older.open(QIODevice::ReadOnly));
    // The older file still holds its old content, so the interrupted replacement never reached it.
    QCOMPARE(older.readAll(), QByteArray("alt"));
}

void TestProgramRunner::pendingQuitEndsWaitProgramRuns()
{
    const QString pidFile = m_dir->filePath("pids");
    // Posted before the call, so the Quit event is already pending when the runner serves events
    // during its wait.
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
    RecordingOutput output;
    LinuxProgramRunner runner(&output);
    const ProgramResult result = runner.StartAndWait(QStringLiteral(SVCHELPER), "sleep 30 " + pidFile, true);
    QVERIFY2(result, qPrintable(result.reason()));
    // -1 reports the given-up wait; the program keeps running, which the lines below check.
    QCOMPARE(*result, -1);
    QCOMPARE(output.events.last(), QStringLiteral("close"));
    // QTRY because the helper may not have written its pids yet when the runner returns.
    QTRY_VERIFY(QFile::exists(pidFile));
    const QList<pid_t> pids = readPids(pidFile);
    QCOMPARE(pids.size(), 2);
    // The program outlived the wait; the test kills its whole group and reaps the leader so
    // nothing outlives the test.
    QVERIFY(alive(pids[0]));
    ::killpg(pids[0], SIGKILL);
    QCOMPARE(::waitpid(pids[0], nullptr, 0), pids[0]);
}

void TestProgramRunner::withoutOutputGoesToStandardError_data()
{
    QTest::addColumn<bool>("withOutput");
    QTest::newRow("no output") << false;
    QTest::newRow("an output that cannot show") << true;
}

void TestProgramRunner::withoutOutputGoesToStandardError()
{
    QFETCH(bool, withOutput);
    RecordingOutput output;
    output.available = false;
    const QString errFile = m_dir->filePath("stderr");
    // Standard error is saved and pointed at a file for the run only, then restored, so the
    // helper's lines can be read back.
    const int saved = ::dup(STDERR_FILENO);
    const int file = ::open(QFile::encodeName(errFile).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    LinuxProgramRunner runner(withOutput ? &output : nullptr);
    const ProgramResult result = runner.StartAndWait(QStringLiteral(SVCHELPER), "args eins", false);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    QVERIFY2(result, qPrintable(result.reason()));
    // One argument after the mode, so the status is 1.
    QCOMPARE(*result, 1);
    // With no output, or with one that cannot show, nothing is sent to the output; the line lands
    // on standard error instead.
    QCOMPARE(output.events, QStringList());
    QFile err(errFile);
    QVERIFY(err.open(QIODevice::ReadOnly));
    QCOMPARE(err.readAll(), QByteArray("[eins]\n"));
}

// The program gets a descriptor of its own under the number its environment names; its records reach the
// listener whole and in order (the newest of each read), other text on the channel is passed over; without a
// listener the program is told of no channel, also when this process has the variable set.
void TestProgramRunner::progressReachesTheListener()
{
    // Set in this process on purpose: with a listener the program must get a descriptor of its
    // own, and without one this value must not reach it.
    qputenv("SICHERUNG_PROGRESS_FD", "1");
    RecordingOutput output;
    RecordingProgress progress;
    LinuxProgramRunner runner(&output, &progress);
    const ProgramResult result =
        runner.StartAndWait(QStringLiteral(SVCHELPER), QStringLiteral("progress"), false);
    QVERIFY2(result, qPrintable(result.reason()));
    QCOMPARE(*result, 0);
    // The test expects the helper to report the channel it was told of as one line starting with
    // "channel ".
    QCOMPARE(output.events.filter("channel ").size(), 1);
    // Several records read at once may collapse to the newest, so only the last two records are
    // fixed; the loop below checks each event was one that was written.
    QCOMPARE(progress.events.mid(progress.events.size() - 2), (QStringList{"progress 3 3 30 30", "end"}));
    const QStringList written{"progress 1 ? 10 ?", "progress 2 3 20 30", "progress 3 3 30 30", "end"};
    for (const QString &event : progress.events)
        QVERIFY2(written.contains(event), qPrintable(event));
    QCOMPARE(progress.events.count("end"), 1);

    RecordingOutput plain;
    LinuxProgramRunner without(&plain);
    // A second runner without a progress listener; the helper then reports that it has no channel.
    QCOMPARE(*without.StartAndWait(QStringLiteral(SVCHELPER), QStringLiteral("progress"), false), 0);
    QVERIFY(plain.events.contains(QStringLiteral("no channel")));
    qunsetenv("SICHERUNG_PROGRESS_FD");
}

void TestProgramRunner::stallIsTold_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QStringList>("events");
    const QString cmd = QStringLiteral(SICHERUNG_BIN_DIR "/Cmd.exe");
    // The helper's child does nothing for 1.2 s, writes, and does nothing for 1.2 s again; its end ends the
    // second stall.
    const QStringList twice{"stalled svchelper", "resumed svchelper", "stalled svchelper",
                            "resumed svchelper"};
    // Three rows: idle work in a grandchild started by Cmd.exe, idle work started directly, and
    // busy computing that must raise no stall.
    QTest::newRow("through Cmd.exe, the work in a grandchild")
        << cmd << "/c " SVCHELPER " stall 1200" << twice;
    QTest::newRow("started directly") << QStringLiteral(SVCHELPER) << "stall 1200" << twice;
    QTest::newRow("computing is no stall") << cmd << "/c " SVCHELPER " spin 1200" << QStringList{};
}

// A limit of 0.4 s in place of minutes.
void TestProgramRunner::stallIsTold()
{
    QFETCH(QString, program);
    QFETCH(QString, parameters);
    RecordingStall stall;
    // A limit of 400 ms, so each 1.2 s idle period exceeds it clearly.
    LinuxProgramRunner runner(nullptr, nullptr, &stall, 400);
    const ProgramResult result = runner.StartAndWait(program, parameters, false);
    QVERIFY2(result, qPrintable(result.reason()));
    QCOMPARE(*result, 0);
    // QTEST compares with the events column of the current data row.
    QTEST(stall.events, "events");
}

QTEST_GUILESS_MAIN(TestProgramRunner)
#include "tst_ProgramRunner.moc"
