/*
 * Starts a program in a process group of its own and polls it every kPassMs until it is reaped or
 * the application quits. Its output goes either to a non-blocking pipe read into the output window
 * or to this process's standard error. Each pass pumps events, drains the pipe, reads the progress
 * channel, checks for a stall and tries to reap. QuitWatch ends the wait on a quit, GroupEnder
 * turns a close request into SIGTERM and later SIGKILL, and OutputCloser closes the output on
 * every return after it was opened. After the loop the pipe is drained once more and the
 * splitter's unfinished last line is flushed.
 */
#include "MyTools/LinuxProgramRunner.h"

#include "MyTools/LineSplitter.h"
#include "MyTools/PathBytes.h"
#include "MyTools/ProgramOutput.h"
#include "MyTools/ProgressPipe.h"
#include "MyTools/Subprocess.h"
#include "common/CommandLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sleep between passes, so a close request, a quit or the program's end is noticed within about
// this time; the 2000 ms grace below is therefore met to within one pass.
constexpr int kPassMs = 100;
// How long a program may take to end after SIGTERM before its group gets SIGKILL.
constexpr qint64 kTerminateGraceMs = 2000;

// Notes a quit request reaching the application object while it is installed.
class QuitWatch : public QObject {
public:
    // Without an application object nothing is installed, and quitting() then rests on
    // closingDown() alone.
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
    // Checked once per pass by the wait loop, after that pass's events were processed.
    bool quitting() const { return m_quit || QCoreApplication::closingDown(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            m_quit = true;
        }
        // The filter only observes: returning false lets the Quit event go on to the application
        // as usual.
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
        // Only the first request sends SIGTERM and starts the clock; the wait loop calls this on
        // every pass while the window asks to close, and later calls neither resend the signal nor
        // restart the grace time.
        if (!m_clock.isValid()) {
            ::killpg(m_group, SIGTERM);
            m_clock.start();
        }
    }
    void escalate()
    {
        // SIGKILL goes out at most once, and only after a request: with a request at 0 ms, a pass
        // at 1900 ms does nothing and the first pass at 2000 ms or later kills.
        if (m_clock.isValid() && !m_killed && m_clock.elapsed() >= kTerminateGraceMs) {
            ::killpg(m_group, SIGKILL);
            m_killed = true;
        }
    }
    // Tells the caller after the loop whether the group was asked to end, so anything left of it
    // can be killed.
    bool requested() const { return m_clock.isValid(); }

private:
    pid_t m_group;
    QElapsedTimer m_clock;
    bool m_killed = false;
};

// The parameter text becomes path bytes, is split by cmdline::splitCommandLine, and each piece is
// turned back with pathFromBytes, so pathToBytes and pathFromBytes decide how each argument's
// bytes map back to text.
QStringList splitParameters(const QString &paramString)
{
    QStringList args;
    for (const std::string &arg : cmdline::splitCommandLine(pathToBytes(paramString).toStdString())) {
        args << pathFromBytes(QByteArray::fromStdString(arg));
    }
    return args;
}

// Moves whatever the pipe holds now into the output.
void drainInto(int fd, LineSplitter &splitter, ProgramOutput &output)
{
    // Reads until read gives 0 (every writer has closed) or an error, which on the non-blocking
    // pipe includes "nothing there now"; an interrupted read is retried.
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        // A line cut between two reads is held by the splitter until its end arrives.
        splitter.feed(QByteArrayView(buffer, n),
                      [&output](const QString &line) { output.appendLine(shownText(line)); });
    }
}

// Every start failure reads the same way, with the system's reason for the error number.
Failure notStarted(const QString &file, int error)
{
    return Failure{
        QStringLiteral("\"%1\" kann nicht gestartet werden: %2").arg(file, systemFailure(error).reason)};
}

// Closes the output however the wait is left.
class OutputCloser {
public:
    explicit OutputCloser(ProgramOutput *output) : m_output(output) {}
    // A null output (nothing shown) needs no closing.
    ~OutputCloser()
    {
        if (m_output != nullptr) {
            m_output->close();
        }
    }
    OutputCloser(const OutputCloser &) = delete;
    OutputCloser &operator=(const OutputCloser &) = delete;

private:
    ProgramOutput *m_output;
};

} // namespace

LinuxProgramRunner::LinuxProgramRunner(ProgramOutput *output, ProgressListener *progress,
                                       StallListener *stall, qint64 stallLimitMs)
    : m_output(output), m_progress(progress), m_stall(stall), m_stallLimitMs(stallLimitMs)
{
}

ProgramResult LinuxProgramRunner::StartAndWait(const QString &executeFile, const QString &paramString,
                                               bool minimized)
{
    QuitWatch quit;
    struct stat st {};
    // Checked before spawning, so a missing file reports ENOENT up front; an empty name gets the
    // same answer. stat follows links, so a link to a file passes.
    if (executeFile.isEmpty() || ::stat(pathToBytes(executeFile).constData(), &st) != 0) {
        return notStarted(executeFile, ENOENT);
    }
    // A folder would pass stat, so it is refused here with its own error.
    if (S_ISDIR(st.st_mode)) {
        return notStarted(executeFile, EISDIR);
    }

    subprocess::StartOptions start;
    start.program = executeFile;
    start.arguments = splitParameters(paramString);
    start.ownProcessGroup = true;
    // A program in a group of its own that read from the terminal would be stopped, never to end.
    start.nullInput = true;
    // An output that cannot show anything now is treated like none, and the program writes to
    // standard error.
    ProgramOutput *output = m_output != nullptr && m_output->canShow() ? m_output : nullptr;
    subprocess::Pipe pipe;
    if (output != nullptr) {
        pipe = subprocess::makePipe();
        // The error reported is the errno that makePipe left.
        if (!pipe.readEnd.valid()) {
            return notStarted(executeFile, errno);
        }
        start.outputFd = pipe.writeEnd.get();
    } else {
        start.outputFd = STDERR_FILENO;
    }
    ProgressPipe progress(m_progress);
    start.progressFd = progress.writeFd();
    const pid_t pid = subprocess::spawn(start);
    // Saved at once: the calls below may change errno before the failure is reported.
    const int spawnError = errno;
    // This process keeps no write end, so the program and its children are the pipe's only writers
    // and the drains can reach end of file.
    pipe.writeEnd.reset();
    // Called before the pid is checked, so it also runs when the spawn failed.
    progress.started();
    if (pid < 0) {
        return notStarted(executeFile, spawnError);
    }

    LineSplitter splitter;
    if (output != nullptr) {
        ::fcntl(pipe.readEnd.get(), F_SETFL, O_NONBLOCK);
        output->open(start.program, start.arguments);
    }
    // Made after open(), so every return from here on closes the output once.
    const OutputCloser closer(output);

    // The program leads its own group, so its pid names the group that GroupEnder signals.
    GroupEnder ender(pid);
    ProgramStallCheck stall(pid, stalledProgramName(start.program, start.arguments), m_stall, m_stallLimitMs);
    // Stays empty until tryReap returns the program's status.
    std::optional<int> status;
    do {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::processEvents();
        }
        // Shown after the first pump: showing a window drops a quit request still waiting in the queue.
        if (output != nullptr) {
            output->show(minimized);
        }
        ::usleep(kPassMs * 1000);
        if (output != nullptr) {
            drainInto(pipe.readEnd.get(), splitter, *output);
            if (output->closeRequested()) {
                ender.request();
            }
            // Runs each pass, so SIGKILL follows within one pass of the grace time running out.
            ender.escalate();
        }
        progress.read();
        stall.check();
        status = subprocess::tryReap(pid);
    } while (!status && !quit.quitting());

    // Only a program that ended is reported as ended; after a quit the stall check is left as it
    // was.
    if (status) {
        stall.ended();
    }
    // The program itself is already reaped, but after a close request its group's remaining
    // children still get SIGKILL.
    if (status && ender.requested()) {
        // Whatever of the closed window's command is left (a child that ignored SIGTERM) ends with it.
        ::killpg(pid, SIGKILL);
    }
    // Collects what was written between the last pass and the end, then hands over a last line
    // that had no line break.
    if (output != nullptr) {
        drainInto(pipe.readEnd.get(), splitter, *output);
        splitter.finish([output](const QString &line) { output->appendLine(shownText(line)); });
    }
    // A quit before the program was reaped gives -1.
    return status.value_or(-1);
}
