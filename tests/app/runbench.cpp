// Drives the main window for bench/run.py (not a test): loads a settings file into the window, clicks Start
// and prints the seconds the run took, the longest time the window went without serving its events while it
// ran (in milliseconds) and the run log's line count. The programs are taken from PROGDIR, as the program
// finds them beside itself.
//
//     runbench SETTINGS PROGDIR
#include "MyTools/LinuxServices.h"
#include "app/ConsoleWindowOutput.h"
#include "app/TForm2.h"
#include "common/FakeRegistry.h"
#include "common/FakeShutdown.h"
#include "common/RecordingMessageBoxes.h"
#include "common/TestFolders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("runbench SETTINGS PROGDIR\n", stderr);
        return 2;
    }
    const QString settings = QString::fromLocal8Bit(argv[1]);
    const QString progdir = QString::fromLocal8Bit(argv[2]) + QLatin1Char('/');
    ConsoleWindowOutput consoleWindows;
    LinuxServicesOptions options;
    options.programDir = progdir;
    options.programOutput = &consoleWindows;
    options.lockFile = settings + QStringLiteral(".lock");
    FakeShutdown shutdown; // never the machine's
    options.shutdown = &shutdown;
    LinuxServices services(options);
    FakeRegistry registry;
    registry.stored = FakeRegistry::dword(1); // no policy message box
    RecordingMessageBoxes messages;

    Form2Environment env;
    env.folders = testfolders::portable(progdir);
    env.settingsFile = settings;
    env.services = services.services();
    env.registry = &registry;
    env.messages = &messages;
    TForm2 form(env);
    form.show();
    QApplication::processEvents();

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    tick.start();
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    form.Start_Button->click();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::printf("%.6f\n%lld\n%d\n", seconds, static_cast<long long>(longestGap), form.Memo1->blockCount());
    for (const QString &message : messages.messages + messages.errors) {
        std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    }
    return 0;
}
