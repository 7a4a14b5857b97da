// The console window as the program runner's output: the real runner, the real window.
#include "MyTools/LinuxProgramRunner.h"
#include "MyTools/PathBytes.h"
#include "app/ConsoleWindow.h"
#include "app/ConsoleWindowOutput.h"
#include "common/ProcessProbe.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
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
    bool fixedPitch = false;
    int columns = 0; // that the text area shows without scrolling
};

} // namespace

class TestConsoleWindowOutput : public QObject {
    Q_OBJECT

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void runsWithArgumentsInWindow_data();
    void runsWithArgumentsInWindow();
    void closingWindowEndsProcessGroup();
    void captionNamesProgramAndSource_data();
    void captionNamesProgramAndSource();
    void placement_data();
    void placement();
    void placedBesideTheMainWindow();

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
            auto *text = console->findChild<QPlainTextEdit *>();
            seen.fixedPitch = QFontInfo(text->font()).fixedPitch();
            seen.columns = text->viewport()->width() / QFontMetrics(text->font()).horizontalAdvance('0');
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
    QCOMPARE(seen.title, QStringLiteral("svchelper – args"));
    QCOMPARE(seen.lines, (QStringList{"[a b]", "[c\"d]", "[&]", "[;x]"}));
    // Wide enough for the copier's summary table (92 columns) in a fixed-width font.
    QVERIFY(seen.fixedPitch);
    QVERIFY(seen.columns >= 92);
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

void TestConsoleWindowOutput::captionNamesProgramAndSource_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("caption");
    QTest::newRow("copier") << "/opt/s/Cmd.exe"
                            << QStringList{"/c", "robocopy", "/home/anna/My Docs", "/backup/My Docs", "/S"}
                            << "robocopy – /home/anna/My Docs";
    QTest::newRow("upper-case switch") << "Cmd.exe" << QStringList{"/C", "/opt/s/robocopy"} << "robocopy";
    QTest::newRow("no switch") << "Cmd.exe" << QStringList{"/x", "robocopy"} << "Cmd.exe – /x";
    QTest::newRow("alone") << "/opt/s/Cmd.exe" << QStringList{} << "Cmd.exe";
    QTest::newRow("other program") << "/usr/bin/prog" << QStringList{"eins", "zwei"} << "prog – eins";
    QTest::newRow("name not UTF-8") << "/opt/s/Cmd.exe"
                                    << QStringList{"/c", "robocopy", pathFromBytes("/home/K\xe4se")}
                                    << "robocopy – /home/K\\xe4se";
}

void TestConsoleWindowOutput::captionNamesProgramAndSource()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, caption);
    QCOMPARE(ConsoleWindow::captionFor(program, arguments), caption);
}

void TestConsoleWindowOutput::placement_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("expected");
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(800, 450);
    QTest::newRow("right") << screen << QRect(300, 200, 430, 620) << size << QRect(738, 200, 800, 450);
    QTest::newRow("right, moved up to fit")
        << screen << QRect(300, 800, 430, 270) << size << QRect(738, 630, 800, 450);
    QTest::newRow("left") << screen << QRect(1400, 200, 430, 620) << size << QRect(592, 200, 800, 450);
    QTest::newRow("below") << QRect(0, 0, 1000, 1400) << QRect(300, 100, 430, 620) << size
                           << QRect(200, 728, 800, 450);
    QTest::newRow("above") << QRect(0, 0, 1000, 1400) << QRect(300, 700, 430, 620) << size
                           << QRect(200, 242, 800, 450);
    // No room beside it: the top of the screen, ending above the buttons (the main window's last 40 pixels),
    // at the edge where it covers less of the main window.
    QTest::newRow("over the main window")
        << QRect(0, 0, 1024, 768) << QRect(300, 100, 430, 620) << size << QRect(0, 0, 800, 450);
    QTest::newRow("shortened") << QRect(0, 0, 1024, 768) << QRect(300, 0, 430, 400) << size
                               << QRect(0, 0, 800, 352);
    QTest::newRow("below, moved left to fit")
        << QRect(0, 0, 1024, 768) << QRect(300, -240, 430, 340) << size << QRect(224, 108, 800, 450);
    QTest::newRow("right edge covers less")
        << QRect(0, 0, 1024, 768) << QRect(100, 100, 430, 620) << size << QRect(224, 0, 800, 450);
    QTest::newRow("left edge covers less")
        << QRect(0, 0, 1024, 768) << QRect(500, 100, 430, 620) << size << QRect(0, 0, 800, 450);
    QTest::newRow("below the buttons, shortened")
        << QRect(0, 0, 1024, 768) << QRect(300, -600, 430, 700) << QSize(800, 700) << QRect(0, 98, 800, 670);
}

// The console window fits the screen and leaves the main window's buttons free.
void TestConsoleWindowOutput::placement()
{
    QFETCH(QRect, screen);
    QFETCH(QRect, main);
    QFETCH(QSize, size);
    QFETCH(QRect, expected);
    const QRect buttons(main.left() + 5, main.bottom() - 39, main.width() - 10, 30);
    const QRect placed = ConsoleWindow::placement(screen, main, buttons, size);
    QCOMPARE(placed, expected);
    QVERIFY(screen.contains(placed));
    QVERIFY(!placed.intersects(buttons));
}

// The real output beside a real main window: the console window does not cover its buttons.
void TestConsoleWindowOutput::placedBesideTheMainWindow()
{
    QWidget main;
    main.setGeometry(20, 20, 424, 400);
    auto *start = new QPushButton(QStringLiteral("Start"), &main);
    start->setGeometry(351, 370, 68, 22);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    ConsoleWindowOutput output;
    output.setMainWindow(&main, {start});
    output.open(QStringLiteral("/opt/s/Cmd.exe"), {QStringLiteral("/c"), QStringLiteral("robocopy"), "/q"});
    output.show(false);
    ConsoleWindow *console = consoleWindow();
    QVERIFY(console);
    QVERIFY(QTest::qWaitForWindowExposed(console));
    QCOMPARE(console->windowTitle(), QStringLiteral("robocopy – /q"));
    const QRect button(start->mapToGlobal(QPoint(0, 0)), start->size());
    QVERIFY(!console->frameGeometry().intersects(button));
    QVERIFY(console->screen()->availableGeometry().contains(console->frameGeometry()));
    output.close();
    QVERIFY(!consoleWindow());
}

QTEST_MAIN(TestConsoleWindowOutput)
#include "tst_ConsoleWindowOutput.moc"
