/*
 * Implements Cmd.exe. parseRequest turns the arguments into a Request, and runCommandProcessor
 * answers help and usage errors itself. Otherwise it hands the command to runProgram, which
 * resolves the file with findProgram, starts it through fork and execv in start, and waits for it.
 * While the program runs, a Forwarding object passes SIGINT, SIGTERM and SIGHUP on to the pid in
 * g_child. A close-on-exec pipe brings back the errno of a failed execv, so a start failure is
 * reported as such and not as the child's exit status.
 */
#include "cmd/CommandProcessor.h"

#include "common/CommandLine.h"
#include "common/Companions.h"
#include "common/JoinPath.h"
#include "common/SystemErrorText.h"
#include "common/WaitStatus.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <ostream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cmdexe {

namespace {

bool isRunSwitch(const std::string &arg)
{
    return arg == "/c" || arg == "/C";
}

bool isExecutableFile(const std::string &path)
{
    struct stat st {};
    // stat follows symlinks, so a link to an executable regular file is accepted, while a
    // directory with its x bit set is not.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

using common::joinPath;
using common::systemErrorText;
namespace status = companion::cmdstatus;

constexpr const char *kName = companion::CommandProcessorFile;

void writeUsage(std::ostream &stream)
{
    stream << "Aufruf: " << kName << " /c PROGRAMM [ARGUMENTE...]\n"
           << "       " << kName << " /C \"BEFEHLSZEILE\"\n"
           << "Startet PROGRAMM mit den ARGUMENTEN, ohne Shell, wartet auf sein Ende und endet mit seinem\n"
              "Exit-Status (128 + Signalnummer, wenn es abgebrochen wurde). Eine einzelne BEFEHLSZEILE wird "
              "nach den\n"
              "Windows-Regeln zerlegt (Anführungszeichen gruppieren, \\\" ist ein Anführungszeichen).\n"
              "PROGRAMM ohne \"/\" wird im Verzeichnis von "
           << kName << ", im aktuellen Verzeichnis und in PATH gesucht.\n"
           << "Exit-Status " << status::NotFound << ": Programm nicht gefunden; " << status::UsageError
           << ": falscher Aufruf oder Start nicht möglich.\n";
}

} // namespace

Request parseRequest(const std::vector<std::string> &args)
{
    Request request;
    // Only "/?" standing alone asks for help; "/? x" falls through to a usage error because
    // args[0] is not a run switch.
    if (args.size() == 1 && args[0] == "/?") {
        request.kind = Request::Help;
        return request;
    }
    if (args.size() < 2 || !isRunSwitch(args[0])) {
        return request;
    }
    if (args.size() == 2) {
        request.command = cmdline::splitCommandLine(args[1]);
    } else {
        request.command.assign(args.begin() + 1, args.end());
    }
    // An empty program name, as in {"/c", ""}, or a command line that splits to nothing leaves
    // kind at Usage.
    if (!request.command.empty() && !request.command.front().empty()) {
        request.kind = Request::Run;
    }
    return request;
}

std::string findProgram(const std::string &name, const std::string &ownDir, const std::string &pathList)
{
    if (name.empty()) {
        return {};
    }
    // A name containing a slash is never searched for; a relative one is taken from the current
    // directory.
    if (name.find('/') != std::string::npos) {
        return isExecutableFile(name) ? name : std::string();
    }
    if (!ownDir.empty() && isExecutableFile(joinPath(ownDir, name))) {
        return joinPath(ownDir, name);
    }
    if (isExecutableFile("./" + name)) {
        return "./" + name;
    }
    std::size_t start = 0;
    // The <= visits a trailing empty entry. For "/bin:/usr/bin", start 0 gives end 4 and "/bin";
    // start 5 finds no colon, so end is 13 and the entry is "/usr/bin"; start 14 ends the loop.
    // For an empty list, one empty entry is skipped.
    while (start <= pathList.size()) {
        const std::size_t end = std::min(pathList.find(':', start), pathList.size());
        const std::string dir = pathList.substr(start, end - start);
        // an empty entry means the current directory, which was searched already
        if (!dir.empty() && isExecutableFile(joinPath(dir, name))) {
            return joinPath(dir, name);
        }
        start = end + 1;
    }
    return {};
}

namespace {

// The program being run, for the signal handler; 0 while there is none.
volatile sig_atomic_t g_child = 0;
constexpr int kForwarded[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void forwardSignal(int signalNumber)
{
    // The pid is read once, and only kill is called, because this runs inside a signal handler.
    const pid_t child = static_cast<pid_t>(g_child);
    if (child > 0) {
        kill(child, signalNumber);
    }
}

// While it lives, an interrupt, a termination or a hang-up goes on to the program, and Cmd.exe waits for it
// to end (so that it can remove what it was writing) instead of leaving it behind.
class Forwarding {
public:
    Forwarding()
    {
        // sa_flags stays zero, so there is no SA_RESTART: a forwarded signal makes waitpid or read
        // fail with EINTR, and both callers retry.
        struct sigaction action {};
        action.sa_handler = forwardSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kForwarded); ++i) {
            sigaction(kForwarded[i], &action, &m_previous[i]);
        }
    }
    ~Forwarding()
    {
        // g_child is cleared before the old handlers return, so a late signal is no longer sent to
        // the pid that has already been reaped.
        g_child = 0;
        for (std::size_t i = 0; i < std::size(kForwarded); ++i) {
            sigaction(kForwarded[i], &m_previous[i], nullptr);
        }
    }
    Forwarding(const Forwarding &) = delete;
    Forwarding &operator=(const Forwarding &) = delete;

private:
    // Holds one saved action per entry of kForwarded, at the same index, for the destructor to
    // restore.
    struct sigaction m_previous[std::size(kForwarded)]{};
};

// In the child: the forwarded signals at their defaults, and SIGTERM when Cmd.exe ends however it ends.
[[noreturn]] void execChild(const std::string &file, std::vector<char *> &argv, const sigset_t &mask,
                            pid_t parent, int reportFd)
{
    // Reset before the mask is lifted, so that a signal arriving before execv acts on the child
    // itself instead of running forwardSignal with g_child still 0.
    for (const int signalNumber : kForwarded) {
        signal(signalNumber, SIG_DFL);
    }
    // Restores the mask from before start blocked the forwarded signals; exec keeps the mask, so
    // without this the program would begin with them blocked.
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    // The getppid check catches a parent that died before prctl took effect; the child then ends
    // as if terminated, with 128 + 15 = 143.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) {
        _exit(128 + SIGTERM);
    }
    // On success the close-on-exec write end closes and the parent reads end of file; on failure
    // the errno goes through the pipe instead.
    execv(file.c_str(), argv.data());
    const int error = errno;
    (void)!write(reportFd, &error, sizeof error);
    _exit(127);
}

// Starts file; its pid, or -1 with the errno of the failed start.
pid_t start(const std::string &file, std::vector<char *> &argv)
{
    int report[2];
    // O_CLOEXEC keeps the write end out of the program and is what lets the parent's read return
    // at exec.
    if (pipe2(report, O_CLOEXEC) != 0) {
        return -1;
    }
    sigset_t forwarded, previous;
    sigemptyset(&forwarded);
    for (const int signalNumber : kForwarded) {
        sigaddset(&forwarded, signalNumber);
    }
    // Held back until the handler knows the child, so that none is lost in between.
    sigprocmask(SIG_BLOCK, &forwarded, &previous);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        execChild(file, argv, previous, parent, report[1]);
    }
    // Saved at once, before sigprocmask or close can overwrite errno.
    const int forkError = errno;
    // Set while the signals are still blocked, so none reaches the handler before it knows the
    // child.
    g_child = pid > 0 ? pid : 0;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    // The parent must close its own copy of the write end, or its read would never see end of
    // file.
    close(report[1]);
    int error = pid < 0 ? forkError : 0;
    if (pid > 0) {
        ssize_t got = 0;
        do {
            got = read(report[0], &error, sizeof error);
        } while (got < 0 && errno == EINTR);
        // A read of 0 bytes means execv succeeded; a short read is treated the same way.
        if (got != sizeof error) {
            error = 0;
        }
    }
    close(report[0]);
    if (error != 0) {
        if (pid > 0) {
            // Reaps the child that failed to exec, so it does not remain a zombie.
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        errno = error;
        return -1;
    }
    return pid;
}

} // namespace

int runProgram(const std::vector<std::string> &command, const std::string &ownDir, std::ostream &err)
{
    const char *pathEnv = std::getenv("PATH");
    // An unset PATH counts as empty, so only ownDir and the current directory are searched.
    const std::string file = findProgram(command.front(), ownDir, pathEnv ? pathEnv : "");
    if (file.empty()) {
        err << kName << ": Das Programm \"" << command.front() << "\" wurde nicht gefunden.\n";
        return status::NotFound;
    }
    std::vector<char *> argv;
    argv.reserve(command.size() + 1);
    for (const auto &arg : command) {
        // execv takes char *, and the strings in command outlive argv, which only points into
        // them.
        argv.push_back(const_cast<char *>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // Constructed before start so the handlers are in place when g_child is set; its destructor
    // runs only after the wait below.
    const Forwarding forwarding;
    const pid_t pid = start(file, argv);
    if (pid < 0) {
        const int error = errno;
        err << kName << ": Das Programm \"" << command.front()
            << "\" kann nicht gestartet werden: " << systemErrorText(error) << ".\n";
        // ENOENT from execv is mapped to NotFound, the same status as a failed search; every other
        // errno, such as EACCES, is mapped to UsageError.
        return error == ENOENT ? status::NotFound : status::UsageError;
    }
    int waitStatus = 0;
    // Forwarded signals interrupt waitpid; EINTR is retried, so Cmd.exe keeps waiting until the
    // program has really ended.
    while (waitpid(pid, &waitStatus, 0) < 0) {
        if (errno != EINTR) {
            err << kName << ": Warten auf \"" << command.front()
                << "\" fehlgeschlagen: " << systemErrorText(errno) << ".\n";
            return status::UsageError;
        }
    }
    return common::exitStatusOf(waitStatus);
}

int runCommandProcessor(const std::vector<std::string> &args, const std::string &ownDir, std::ostream &out,
                        std::ostream &err)
{
    const Request request = parseRequest(args);
    switch (request.kind) {
    case Request::Help:
        writeUsage(out);
        return 0;
    case Request::Usage:
        err << kName << ": Kein Programm angegeben oder /c fehlt.\n";
        writeUsage(err);
        return status::UsageError;
    case Request::Run:
        break;
    }
    // Flushed first so text already buffered here comes out before anything the program writes to
    // the inherited streams.
    out.flush();
    err.flush();
    return runProgram(request.command, ownDir, err);
}

} // namespace cmdexe
