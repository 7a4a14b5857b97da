#include "MyTools/LinuxCommandCapture.h"

#include "MyTools/Folders.h"
#include "MyTools/LineSplitter.h"
#include "MyTools/PathBytes.h"
#include "MyTools/ProgressPipe.h"
#include "MyTools/Subprocess.h"
#include "common/Companions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kCommandProcessor = QLatin1String(companion::CommandProcessorFile);

// How long one poll may block: the window is served at least this often while the command is silent.
constexpr int kPollMs = 20;
// While lines arrive, the window is served when this much time has passed since it last was: serving it after
// every line would cost more than the lines.
constexpr qint64 kPumpMs = 10;
// How many lines pass between two looks at the clock while lines arrive.
constexpr unsigned kLinesPerCheck = 32;
// One read takes what the pipe holds, up to this much.
constexpr std::size_t kReadBytes = 256 * 1024;
// What the output pipe may hold (the most an unprivileged process may ask for by default).
constexpr int kPipeBytes = 1024 * 1024;

Failure notStarted(const Failure &why)
{
    return Failure{kCommandProcessor + QLatin1String(" kann nicht gestartet werden: ") + why.reason};
}

void pumpEvents()
{
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::processEvents();
    }
}

bool isProgram(const QString &path)
{
    const QByteArray bytes = pathToBytes(path);
    struct stat st {};
    return ::stat(bytes.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(bytes.constData(), X_OK) == 0;
}

// dir/name, from the current folder when dir is relative: the command starts in another folder.
QString absoluteFile(const QString &dir, const QString &name)
{
    return folders::absolutePath(dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name);
}

// Waits for the output pipe to hold data or to end, serving the window and reading the progress channel while
// it waits. False on a poll error.
bool waitReadable(int fd, ProgressPipe &progress, ProgramStallCheck &stall)
{
    while (true) {
        pollfd pfds[2] = {{fd, POLLIN, 0}, {progress.readFd(), POLLIN, 0}};
        const int rc = ::poll(pfds, progress.readFd() >= 0 ? 2 : 1, kPollMs);
        if (rc < 0 && errno != EINTR) {
            return false;
        }
        if (rc > 0 && pfds[1].revents != 0) {
            progress.read(); // at its end it closes, and is no longer waited on
        }
        if (rc > 0 && pfds[0].revents != 0) {
            return true;
        }
        stall.check();
        pumpEvents();
    }
}

} // namespace

LinuxCommandCapture::LinuxCommandCapture(const QString &programDir, ProgressListener *progress,
                                         StallListener *stall, qint64 stallLimitMs)
    : m_programDir(programDir), m_progress(progress), m_stall(stall), m_stallLimitMs(stallLimitMs)
{
}

QString LinuxCommandCapture::findCommandProcessor(const QString &workDir) const
{
    QStringList dirs{m_programDir, workDir};
    // PATH as bytes: a folder in it need not be UTF-8 either.
    for (const QByteArray &dir : qgetenv("PATH").split(':')) {
        dirs << pathFromBytes(dir);
    }
    for (const QString &dir : std::as_const(dirs)) {
        if (!dir.isEmpty() && isProgram(absoluteFile(dir, kCommandProcessor))) {
            return absoluteFile(dir, kCommandProcessor);
        }
    }
    return {};
}

CaptureResult LinuxCommandCapture::run(const QString &commandLine, const QString &workDir,
                                       const std::function<void(const QString &)> &onLine)
{
    const QString program = findCommandProcessor(workDir);
    if (program.isEmpty()) {
        return notStarted(systemFailure(ENOENT));
    }
    subprocess::Pipe pipe = subprocess::makePipe();
    if (!pipe.readEnd.valid()) {
        return notStarted(systemFailure(errno));
    }
    // A larger pipe: an archiver that prints a million lines at once waits for the reader every 1 MiB, not
    // every 64 KiB; on a busy machine each of those waits can cost a time slice. Without it, the default.
    ::fcntl(pipe.readEnd.get(), F_SETPIPE_SZ, kPipeBytes);

    subprocess::StartOptions start;
    start.program = program;
    start.arguments = {QStringLiteral("/C"), commandLine};
    start.workDir = workDir.isEmpty() ? QStringLiteral(".") : workDir;
    start.outputFd = pipe.writeEnd.get();
    ProgressPipe progress(m_progress);
    start.progressFd = progress.writeFd();
    const pid_t pid = subprocess::spawn(start);
    const int spawnError = errno;
    // From here on only the command and its children hold the write ends, so the pipes end when they all
    // have.
    pipe.writeEnd.reset();
    progress.started();
    if (pid < 0) {
        return notStarted(systemFailure(spawnError));
    }
    ProgramStallCheck stall(pid, stalledProgramName(program, start.arguments), m_stall, m_stallLimitMs);
    CapturedOutput result;
    LineSplitter splitter;
    QElapsedTimer sincePump;
    sincePump.start();
    // The clock is read every few lines, not for each: a run may pass a million lines through here.
    unsigned sinceCheck = 0;
    const auto pumpWhenDue = [&sincePump, &sinceCheck] {
        sinceCheck = 0;
        if (sincePump.elapsed() >= kPumpMs) {
            pumpEvents();
            sincePump.restart();
        }
    };
    const LineSplitter::Take deliver = [&](const QString &line) {
        if (onLine) {
            onLine(line);
        }
        if (++sinceCheck == kLinesPerCheck) {
            pumpWhenDue();
        }
    };
    std::vector<char> buffer(kReadBytes);
    while (waitReadable(pipe.readEnd.get(), progress, stall)) {
        const ssize_t n = ::read(pipe.readEnd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        splitter.feed(QByteArrayView(buffer.data(), n), deliver);
        pumpWhenDue();
    }
    splitter.finish(deliver);
    // Should reading have failed, a command still writing must meet a closed pipe, not a full one.
    pipe.readEnd.reset();

    // The pipe ends as the command does, and its end is noticed at once rather than on the next of fixed
    // pauses; a command that closed its output and still runs is waited for with the window served.
    std::optional<int> status;
    while (!(status = subprocess::reapWithin(pid, kPollMs))) {
        stall.check();
        pumpEvents();
    }
    stall.ended();
    result.exitStatus = *status;
    return result;
}
