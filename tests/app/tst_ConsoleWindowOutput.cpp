// The console window as the program runner's output: the real runner, the real window.
#include "MyTools/LinuxProgramRunner.h"
#include "app/ConsoleWindow.h"
#include "app/ConsoleWindowOutput.h"
#include "common/ProcessProbe.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <csignal>

using processprobe::alive;
using processprobe::readPids;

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

// What a console window looked like while the runner waited.
struct Seen {
    bool window = false;
    bool minimized = false;
    QString title;
    QStringList lines;
};

} // namespace

class TestConsoleWindowOutput : public QObject {
    Q_OBJECT

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void runsWithArgumentsInWindow_data();
    void runsWithArgumentsInWindow();
    void closingWindowEndsProcessGroup();

private:
    ProgramResult runWatching(const QString &params, bool minimized, Seen &seen,
                              const std::function<void(ConsoleWindow *)> &act = {});

    std::unique_ptr<QTemporaryDir> m_dir;
};

ProgramResult TestConsoleWindowOutput::runWatching(const QString &params, bool minimized, Seen &seen,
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
    ConsoleWindowOutput output;
    LinuxProgramRunner runner(&output);
    return runner.StartAndWait(QStringLiteral(SVCHELPER), params, minimized);
}

void TestConsoleWindowOutput::runsWithArgumentsInWindow_data()
{
    QTest::addColumn<bool>("minimized");
    QTest::newRow("normal") << false;
    QTest::newRow("minimised") << true;
}

void TestConsoleWindowOutput::runsWithArgumentsInWindow()
{
    QFETCH(bool, minimized);
    Seen seen;
    const QString params = QStringLiteral("args \"a b\" c\\\"d & ;x");
    const ProgramResult result = runWatching(params, minimized, seen);
    QVERIFY2(result, qPrintable(result.reason()));
    QCOMPARE(*result, 4); // the number of arguments after the mode
    QVERIFY(seen.window);
    QCOMPARE(seen.minimized, minimized);
    QCOMPARE(seen.title, QStringLiteral(SVCHELPER " ") + params);
    QCOMPARE(seen.lines, (QStringList{"[a b]", "[c\"d]", "[&]", "[;x]"}));
    QVERIFY(!consoleWindow()); // gone with the program
}

void TestConsoleWindowOutput::closingWindowEndsProcessGroup()
{
    const QString pidFile = m_dir->filePath("pids");
    Seen seen;
    const ProgramResult result = runWatching("sleep 30 " + pidFile, false, seen, [&](ConsoleWindow *console) {
        if (QFile::exists(pidFile)) {
            console->close();
        }
    });
    QVERIFY2(result, qPrintable(result.reason()));
    QCOMPARE(*result, 128 + SIGTERM);
    const QList<pid_t> pids = readPids(pidFile);
    QCOMPARE(pids.size(), 2);
    QTRY_VERIFY(!alive(pids[1])); // the child of the program, in its group, ends too
}

QTEST_MAIN(TestConsoleWindowOutput)
#include "tst_ConsoleWindowOutput.moc"
