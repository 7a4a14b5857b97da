// sicherung: the window, or one backup without a window (--run).
#include "ConsoleWindowOutput.h"
#include "HeadlessRun.h"
#include "MessageBoxes.h"
#include "MyTools/LinuxServices.h"
#include "MyTools/PathBytes.h"
#include "ProgramOptions.h"
#include "QtTexts.h"
#include "RunProgress.h"
#include "SingleWindow.h"
#include "StallNotice.h"
#include "Style.h"
#include "TForm2.h"
#include "THelp_Form.h"
#include "settings/OwnFolders.h"
#include "settings/ProgramDirectory.h"
#include "settings/RegFileRegistry.h"

#include <QApplication>
#include <QPushButton>
#include <cstdio>

namespace {

bool hasDisplay()
{
    // Any one of these being non-empty counts as a display: a forced Qt platform, an X11 display
    // or a Wayland display. Whether a display actually answers is not checked.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int runWindow(int argc, char **argv, const OwnFolders &folders, const QString &settingsFile)
{
    QApplication app(argc, argv);
    // Wayland desktops find the window's menu entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("sicherung"));
    installGermanQtTexts(app);
    QtMessageBoxes messages;
    applyStyle(app, messages);

    // The user's folders for an installed copy; a failure shows when a file is written there.
    (void)makeUserFolders(folders);
    // A settings file given on the command line takes precedence over the per-user default. The
    // window lock, the stall notice and the run lock are all derived from the resulting path.
    const QString settingsPath = settingsFile.isEmpty() ? folders.settingsFile : settingsFile;
    SingleWindow single(SingleWindow::windowLockFor(settingsPath));
    // Only OpenWindow goes on to build the window. ShownByOther ends this process with status 0.
    // Unreachable shows a message and ends with status 1.
    switch (single.start()) {
    case SingleWindow::Start::OpenWindow:
        break;
    case SingleWindow::Start::ShownByOther:
        return 0;
    case SingleWindow::Start::Unreachable:
        messages.showMessage(nullptr, QStringLiteral("Sicherung ist mit der Einstellungsdatei \"%1\" schon "
                                                     "geöffnet.")
                                          .arg(settingsPath));
        return 1;
    }
    ConsoleWindowOutput consoleWindows;
    RunProgress progress;
    StallNotice stall(settingsPath);
    LinuxServicesOptions options;
    options.programDir = folders.programs;
    options.programOutput = &consoleWindows;
    options.progress = &progress;
    options.stall = &stall;
    options.lockFile = runLockFileFor(settingsPath);
    LinuxServices services(options);
    RegFileRegistry registry;

    Form2Environment env;
    env.folders = folders;
    // Takes the command-line value, which is empty when none was given, not the resolved
    // settingsPath.
    env.settingsFile = settingsFile;
    env.services = services.services();
    env.registry = &registry;
    env.messages = &messages;
    env.progress = &progress;
    env.stall = &stall;
    TForm2 form(env);

    consoleWindows.setMainWindow(&form, {form.Help_Button, form.Stop_Button, form.Start_Button});

    THelp_Form help(folders, &messages);
    help.setMainWindow(&form);
    // Help_Form points to this stack object. It is reset once exec returns, so nothing reaches the
    // destroyed form through it.
    Help_Form = &help;
    form.setHelpForm(&help);

    // aboutToQuit fires before exec returns, so the lock is released while the form and services
    // still exist.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &single, &SingleWindow::release);
    QObject::connect(&single, &SingleWindow::showRequested, &form, [&form] {
        // Only the minimized flag is cleared, so a maximized or full-screen state survives before
        // the window is shown and activated.
        form.setWindowState(form.windowState() & ~Qt::WindowMinimized);
        form.showWindow();
        form.activateWindow();
    });

    form.show();
    const int status = app.exec();
    Help_Form = nullptr;
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    // argv[0] is skipped. The arguments are converted before any Qt application object exists, so
    // --help, --version and errors need no display.
    for (int i = 1; i < argc; ++i) {
        args << pathFromBytes(argv[i]);
    }
    const ProgramOptions options = parseProgramOptions(args);
    switch (options.mode) {
    case ProgramOptions::Mode::Error:
        // Errors go to stderr with the usage text after them, while help and version go to stdout.
        std::fprintf(stderr, "sicherung: %s\n%s", shownText(options.error).toUtf8().constData(),
                     programUsage().toUtf8().constData());
        return ExitStatus::Usage;
    case ProgramOptions::Mode::Help:
        std::fputs(programUsage().toUtf8().constData(), stdout);
        return ExitStatus::Ok;
    case ProgramOptions::Mode::Version:
        std::puts("Sicherung 2.2");
        return ExitStatus::Ok;
    case ProgramOptions::Mode::Run: {
        // A headless run needs only a QCoreApplication, so it works without a display. It receives
        // stdout and stderr as its streams.
        QCoreApplication app(argc, argv);
        return runHeadless(ownFolders(runningExecutablePath()), options.settingsFile, stdout, stderr);
    }
    case ProgramOptions::Mode::Window:
        break;
    }
    // This is checked only for the window mode, so a missing display gives this hint about --run
    // instead of a failing QApplication.
    if (!hasDisplay()) {
        std::fputs(
            "sicherung: Kein Bildschirm gefunden (DISPLAY ist leer); eine Sicherung ohne Fenster startet "
            "\"sicherung --run\".\n",
            stderr);
        return 1;
    }
    return runWindow(argc, argv, ownFolders(runningExecutablePath()), options.settingsFile);
}
