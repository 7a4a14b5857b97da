#include "MyTools/Subprocess.h"

#include "MyTools/PathBytes.h"
#include "common/ProgressChannel.h"
#include "common/WaitStatus.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace subprocess {

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept
{
    if (this != &other) {
        reset(other.release());
    }
    return *this;
}

int UniqueFd::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void UniqueFd::reset(int fd)
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

Pipe makePipe()
{
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return {};
    }
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

namespace {

// Everything the child needs, made before the fork: after it, the child may only make async-signal-safe
// calls.
struct ChildPlan {
    std::vector<std::string> args;
    std::vector<char *> argv;
    QByteArray workDir;
    const StartOptions *start = nullptr;
    pid_t parent = 0;
    std::vector<std::string> environment;
    std::vector<char *> envp;
    int reportFd = -1; // the child writes its errno here when it cannot exec
};

// This process's environment for a child: a progress channel named only when the child gets one, never one
// inherited from whoever started this process.
std::vector<std::string> environmentFor(int progressFd)
{
    const std::string name = std::string(progress::EnvironmentVariable) + "=";
    std::vector<std::string> environment;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        if (std::string_view(*entry).substr(0, name.size()) != name) {
            environment.emplace_back(*entry);
        }
    }
    if (progressFd >= 0) {
        environment.push_back(name + std::to_string(progressFd));
    }
    return environment;
}

[[noreturn]] void failInChild(const ChildPlan &plan)
{
    const int error = errno;
    (void)!::write(plan.reportFd, &error, sizeof error);
    _exit(127);
}

// In the child: default signal handling, its own group when asked, the end of the run ends it too, then exec.
[[noreturn]] void runChild(const ChildPlan &plan)
{
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        ::sigaction(signalNumber, &byDefault, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (plan.start->ownProcessGroup && ::setpgid(0, 0) != 0) {
        failInChild(plan);
    }
    // SIGTERM when the run's process ends, however it ends (also by SIGKILL), so that the child can clean up;
    // a parent that ended before this line is caught by the test after it.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != plan.parent) {
        _exit(128 + SIGTERM);
    }
    if (!plan.workDir.isEmpty() && ::chdir(plan.workDir.constData()) != 0) {
        failInChild(plan);
    }
    if (plan.start->nullInput) {
        const int in = ::open("/dev/null", O_RDONLY);
        if (in < 0 || ::dup2(in, STDIN_FILENO) < 0) {
            failInChild(plan);
        }
    }
    if (plan.start->outputFd >= 0 && (::dup2(plan.start->outputFd, STDOUT_FILENO) < 0 ||
                                      ::dup2(plan.start->outputFd, STDERR_FILENO) < 0)) {
        failInChild(plan);
    }
    // The progress channel's write end stays open across the exec, under its number.
    if (plan.start->progressFd >= 0 && ::fcntl(plan.start->progressFd, F_SETFD, 0) != 0) {
        failInChild(plan);
    }
    ::execve(plan.argv.front(), plan.argv.data(), plan.envp.data());
    failInChild(plan);
}

} // namespace

pid_t spawn(const StartOptions &start)
{
    ChildPlan plan;
    plan.args.push_back(pathToBytes(start.program).toStdString());
    for (const QString &arg : start.arguments) {
        plan.args.push_back(pathToBytes(arg).toStdString());
    }
    for (std::string &arg : plan.args) {
        plan.argv.push_back(arg.data());
    }
    plan.argv.push_back(nullptr);
    plan.environment = environmentFor(start.progressFd);
    for (std::string &entry : plan.environment) {
        plan.envp.push_back(entry.data());
    }
    plan.envp.push_back(nullptr);
    plan.workDir = pathToBytes(start.workDir);
    plan.start = &start;
    plan.parent = ::getpid();
    Pipe report = makePipe();
    if (!report.readEnd.valid()) {
        return -1;
    }
    plan.reportFd = report.writeEnd.get();

    // No handler of this process may run in the child before it has reset them all.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid == 0) {
        runChild(plan);
    }
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) {
        errno = forkError;
        return -1;
    }
    report.writeEnd.reset();
    int childError = 0;
    ssize_t got = 0;
    do {
        got = ::read(report.readEnd.get(), &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    if (got == sizeof childError) {
        // exec failed: the child has ended, and is reaped here
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        errno = childError;
        return -1;
    }
    return pid;
}

std::optional<int> tryReap(pid_t pid)
{
    int status = 0;
    pid_t rc = 0;
    do {
        rc = ::waitpid(pid, &status, WNOHANG);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0) {
        return std::nullopt;
    }
    if (rc < 0) {
        return -1;
    }
    return common::exitStatusOf(status);
}

std::optional<int> reapWithin(pid_t pid, int timeoutMs)
{
    if (std::optional<int> status = tryReap(pid)) {
        return status;
    }
    // A pidfd becomes readable when the child ends; a kernel without it (before 5.3) gets the plain pause.
    const UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (pidfd.valid()) {
        pollfd pfd{pidfd.get(), POLLIN, 0};
        while (::poll(&pfd, 1, timeoutMs) < 0 && errno == EINTR) {
        }
    } else {
        ::usleep(static_cast<useconds_t>(timeoutMs) * 1000);
    }
    return tryReap(pid);
}

} // namespace subprocess
