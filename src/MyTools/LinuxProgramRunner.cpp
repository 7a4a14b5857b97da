#include "MyTools/LinuxProgramRunner.h"

#include "MyTools/ConsoleWindow.h"
#include "MyTools/LineSplitter.h"
#include "MyTools/Subprocess.h"
#include "common/CommandLine.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr int kPassMs = 100;
// How long a program may take to end after SIGTERM before its group gets SIGKILL.
constexpr qint64 kTerminateGraceMs = 2000;

// Notes a quit request reaching the application object while it is installed.
class QuitWatch : public QObject {
public:
    QuitWatch()
    {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->installEventFilter(this);
        }
    }
    ~QuitWatch() override
    {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeEventFilter(this);
        }
    }
    bool quitting() const { return m_quit || QCoreApplication::closingDown(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            m_quit = true;
        }
        return false;
    }

private:
    bool m_quit = false;
};

// Ends a process group: SIGTERM first, SIGKILL when it has not ended after the grace time.
class GroupEnder {
public:
    explicit GroupEnder(pid_t group) : m_group(group) {}
    void request()
    {
        if (!m_clock.isValid()) {
            ::killpg(m_group, SIGTERM);
            m_clock.start();
        }
    }
    void escalate()
    {
        if (m_clock.isValid() && !m_killed && m_clock.elapsed() >= kTerminateGraceMs) {
            ::killpg(m_group, SIGKILL);
            m_killed = true;
        }
    }
    bool requested() const { return m_clock.isValid(); }

private:
    pid_t m_group;
    QElapsedTimer m_clock;
    bool m_killed = false;
};

QStringList splitParameters(const QString &paramString)
{
    QStringList args;
    for (const std::string &arg : cmdline::splitCommandLine(paramString.toStdString())) {
        args << QString::fromStdString(arg);
    }
    return args;
}

// Moves whatever the pipe holds now into the window.
void drainInto(int fd, LineSplitter &splitter, ConsoleWindow &window)
{
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        for (const QString &line : splitter.feed(QByteArrayView(buffer, n))) {
            window.appendLine(line);
        }
    }
}

} // namespace

LinuxProgramRunner::LinuxProgramRunner(Output output) : m_output(output) {}

ProgramResult LinuxProgramRunner::StartAndWait(const QString &executeFile, const QString &paramString,
                                               bool minimized)
{
    ProgramResult result;
    QuitWatch quit;
    const QFileInfo info(executeFile);
    if (executeFile.isEmpty() || !info.exists() || info.isDir()) {
        return result;
    }

    subprocess::Spec spec;
    spec.program = info.absoluteFilePath();
    spec.arguments = splitParameters(paramString);
    spec.ownProcessGroup = true;
    // A program in a group of its own that read from the terminal would be stopped, never to end.
    spec.nullInput = true;
    subprocess::Pipe pipe;
    // Without a widget application there can be no window; the output then goes to standard error.
    const bool withWindow = m_output == Output::ConsoleWindow &&
                            qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
    if (withWindow) {
        pipe = subprocess::makePipe();
        if (!pipe.readEnd.valid()) {
            return result;
        }
        spec.outputFd = pipe.writeEnd.get();
    } else {
        spec.outputFd = STDERR_FILENO;
    }
    const pid_t pid = subprocess::spawn(spec);
    pipe.writeEnd.reset();
    if (pid < 0) {
        return result;
    }
    result.started = true;

    std::unique_ptr<ConsoleWindow> window;
    LineSplitter splitter;
    if (withWindow) {
        ::fcntl(pipe.readEnd.get(), F_SETFL, O_NONBLOCK);
        window = std::make_unique<ConsoleWindow>((executeFile + QLatin1Char(' ') + paramString).trimmed());
    }

    GroupEnder ender(pid);
    std::optional<int> status;
    do {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::processEvents();
        }
        // Shown after the first pump: showing a window drops a quit request still waiting in the queue.
        if (window && !window->isVisible() && !window->closeRequested()) {
            if (minimized) {
                window->showMinimized();
            } else {
                window->show();
            }
        }
        ::usleep(kPassMs * 1000);
        if (window) {
            drainInto(pipe.readEnd.get(), splitter, *window);
            if (window->closeRequested()) {
                ender.request();
            }
            ender.escalate();
        }
        status = subprocess::tryReap(pid);
    } while (!status && !quit.quitting());

    if (status && ender.requested()) {
        // Whatever of the closed window's command is left (a child that ignored SIGTERM) ends with it.
        ::killpg(pid, SIGKILL);
    }
    if (window) {
        drainInto(pipe.readEnd.get(), splitter, *window);
        for (const QString &line : splitter.finish()) {
            window->appendLine(line);
        }
    }
    result.exitStatus = status.value_or(-1);
    return result;
}
