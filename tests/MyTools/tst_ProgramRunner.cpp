#include "MyTools/ConsoleWindow.h"
#include "MyTools/LinuxProgramRunner.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

ConsoleWindow *consoleWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *console = qobject_cast<ConsoleWindow *>(w)) {
            return console;
        }
    }
    return nullptr;
}

// Alive means running: a process that is gone or a zombie is not.
bool alive(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text[close + 2] != 'Z';
}

QList<pid_t> readPids(const QString &path)
{
    QFile file(path);
    QList<pid_t> pids;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty()) {
                pids << line.toInt();
            }
        }
    }
    return pids;
}

// What a console window looked like while the runner waited.
struct Seen {
    bool window = false;
    bool minimized = false;
    QString title;
    QStringList lines;
};

} // namespace

class TestProgramRunner : public QObject {
    Q_OBJECT

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void notStarted_data();
    void notStarted();
    void runsWithArgumentsInWindow_data();
    void runsWithArgumentsInWindow();
    void emptyParamString();
    void closingWindowEndsProcessGroup_data();
    void closingWindowEndsProcessGroup();
    void pendingQuitEndsWaitProgramRuns();
    void headlessOutputGoesToStandardError();

private:
    ProgramResult runWatching(const QString &params, bool minimized, Seen &seen,
                              const std::function<void(ConsoleWindow *)> &act = {});

    std::unique_ptr<QTemporaryDir> m_dir;
};

ProgramResult TestProgramRunner::runWatching(const QString &params, bool minimized, Seen &seen,
                                             const std::function<void(ConsoleWindow *)> &act)
{
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, this, [&] {
        if (ConsoleWindow *console = consoleWindow(); console && console->isVisible()) {
            seen.window = true;
            seen.minimized = console->isMinimized();
            seen.title = console->windowTitle();
            seen.lines = console->lines();
            if (act) {
                act(console);
            }
        }
    });
    watch.start();
    LinuxProgramRunner runner;
    return runner.StartAndWait(QStringLiteral(SVCHELPER), params, minimized);
}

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
    LinuxProgramRunner runner;
    const ProgramResult result =
        runner.StartAndWait(file.isEmpty() ? file : m_dir->filePath(file), "", false);
    QVERIFY(!result.started);
    QVERIFY(!consoleWindow());
}

void TestProgramRunner::runsWithArgumentsInWindow_data()
{
    QTest::addColumn<bool>("minimized");
    QTest::newRow("normal") << false;
    QTest::newRow("minimised") << true;
}

void TestProgramRunner::runsWithArgumentsInWindow()
{
    QFETCH(bool, minimized);
    Seen seen;
    const QString params = QStringLiteral("args \"a b\" c\\\"d & ;x");
    const ProgramResult result = runWatching(params, minimized, seen);
    QVERIFY(result.started);
    QCOMPARE(result.exitStatus, 4); // the number of arguments after the mode
    QVERIFY(seen.window);
    QCOMPARE(seen.minimized, minimized);
    QCOMPARE(seen.title, QStringLiteral(SVCHELPER " ") + params);
    QCOMPARE(seen.lines, (QStringList{"[a b]", "[c\"d]", "[&]", "[;x]"}));
    QVERIFY(!consoleWindow()); // gone with the program
}

void TestProgramRunner::emptyParamString()
{
    LinuxProgramRunner runner;
    const ProgramResult result = runner.StartAndWait(QStringLiteral(SVCHELPER), QString(), false);
    QVERIFY(result.started);
    QCOMPARE(result.exitStatus, 64); // the helper without arguments
}

void TestProgramRunner::closingWindowEndsProcessGroup_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("status");
    QTest::newRow("ends on SIGTERM") << QStringLiteral("sleep") << 128 + SIGTERM;
    QTest::newRow("ignores SIGTERM") << QStringLiteral("stubborn") << 128 + SIGKILL;
}

void TestProgramRunner::closingWindowEndsProcessGroup()
{
    QFETCH(QString, mode);
    QFETCH(int, status);
    const QString pidFile = m_dir->filePath("pids");
    Seen seen;
    const ProgramResult result =
        runWatching(mode + " 30 " + pidFile, false, seen, [&](ConsoleWindow *console) {
            if (QFile::exists(pidFile)) {
                console->close();
            }
        });
    QVERIFY(result.started);
    QCOMPARE(result.exitStatus, status);
    const QList<pid_t> pids = readPids(pidFile);
    QCOMPARE(pids.size(), 2);
    QTRY_VERIFY(!alive(pids[1])); // the child of the program, in its group, ends too
}

void TestProgramRunner::pendingQuitEndsWaitProgramRuns()
{
    const QString pidFile = m_dir->filePath("pids");
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
    LinuxProgramRunner runner;
    const ProgramResult result = runner.StartAndWait(QStringLiteral(SVCHELPER), "sleep 30 " + pidFile, true);
    QVERIFY(result.started);
    QCOMPARE(result.exitStatus, -1);
    QTRY_VERIFY(QFile::exists(pidFile));
    const QList<pid_t> pids = readPids(pidFile);
    QCOMPARE(pids.size(), 2);
    QVERIFY(alive(pids[0]));
    ::killpg(pids[0], SIGKILL);
    QCOMPARE(::waitpid(pids[0], nullptr, 0), pids[0]);
}

void TestProgramRunner::headlessOutputGoesToStandardError()
{
    const QString errFile = m_dir->filePath("stderr");
    const int saved = ::dup(STDERR_FILENO);
    const int file = ::open(QFile::encodeName(errFile).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    LinuxProgramRunner runner(LinuxProgramRunner::Output::StandardError);
    const ProgramResult result = runner.StartAndWait(QStringLiteral(SVCHELPER), "args eins", false);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    QVERIFY(result.started);
    QCOMPARE(result.exitStatus, 1);
    QFile err(errFile);
    QVERIFY(err.open(QIODevice::ReadOnly));
    QCOMPARE(err.readAll(), QByteArray("[eins]\n"));
}

QTEST_MAIN(TestProgramRunner)
#include "tst_ProgramRunner.moc"
