#include "MyTools/Subprocess.h"

#include "MyTools/PathBytes.h"
#include "common/WaitStatus.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <string>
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

// posix_spawn's attribute and action records, released however the start ends.
struct SpawnRecords {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    SpawnRecords()
    {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnRecords()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnRecords(const SpawnRecords &) = delete;
    SpawnRecords &operator=(const SpawnRecords &) = delete;
};

} // namespace

pid_t spawn(const StartOptions &start)
{
    std::vector<std::string> args;
    args.push_back(pathToBytes(start.program).toStdString());
    for (const QString &arg : start.arguments) {
        args.push_back(pathToBytes(arg).toStdString());
    }
    std::vector<char *> argv;
    for (std::string &arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    SpawnRecords rec;
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&rec.attr, &none);
    // Signals the parent ignores or handles start in their default state in the child.
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&rec.attr, &all);
    if (start.ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&rec.attr, 0);
    }
    posix_spawnattr_setflags(&rec.attr, flags);

    const QByteArray workDir = pathToBytes(start.workDir);
    if (!workDir.isEmpty()) {
        posix_spawn_file_actions_addchdir_np(&rec.actions, workDir.constData());
    }
    if (start.nullInput) {
        posix_spawn_file_actions_addopen(&rec.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (start.outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&rec.actions, start.outputFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&rec.actions, start.outputFd, STDERR_FILENO);
    }

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, args.front().c_str(), &rec.actions, &rec.attr, argv.data(), environ);
    if (rc != 0) {
        errno = rc;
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

} // namespace subprocess
