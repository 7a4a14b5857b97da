#include "robocopy/TemporaryFiles.h"

#include "common/LeftoverFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace robo {

namespace {

// The recorded files. Once `ending` is set the mutex is never released again: no file is made or renamed
// after the clean-up has begun.
struct Registry {
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> files;
    bool ending = false;
    std::function<void()> hook;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

void record(int dirFd, const std::string &name)
{
    registry().files.emplace_back(dirFd, name);
}

void runHook()
{
    if (registry().hook) {
        registry().hook();
    }
}

[[noreturn]] void removeAllAndEnd(int signalNumber)
{
    Registry &r = registry();
    r.mutex.lock();
    r.ending = true;
    for (const auto &[dirFd, name] : r.files) {
        unlinkat(dirFd, name.c_str(), 0);
    }
    // End the way the signal would have ended the process, so that the caller sees which one it was.
    signal(signalNumber, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signalNumber);
    _exit(128 + signalNumber);
}

} // namespace

std::string temporaryName()
{
    static std::atomic<unsigned long> counter{0};
    static const pid_t self = getpid(); // asked once: robocopy never forks
    return leftover::robocopyName(self, counter.fetch_add(1));
}

int createTemporary(int dirFd, const std::string &name)
{
    int fd = -1;
    {
        const std::lock_guard<std::mutex> lock(registry().mutex);
        if (registry().ending) {
            errno = EINTR;
            return -1;
        }
        fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            return -1;
        }
        // held while it is written: a later run's clean-up leaves it alone, also from another machine
        flock(fd, LOCK_EX | LOCK_NB);
        record(dirFd, name);
    }
    runHook();
    return fd;
}

bool nameTemporary(int fd, int dirFd, const std::string &name)
{
    {
        const std::lock_guard<std::mutex> lock(registry().mutex);
        if (registry().ending) {
            errno = EINTR;
            return false;
        }
        // locked before it has a name, so that no clean-up ever sees it unlocked while this copy lives
        flock(fd, LOCK_EX | LOCK_NB);
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            return false;
        }
        record(dirFd, name);
    }
    runHook();
    return true;
}

bool createTemporaryLink(const std::string &target, int dirFd, const std::string &name)
{
    {
        const std::lock_guard<std::mutex> lock(registry().mutex);
        if (registry().ending) {
            errno = EINTR;
            return false;
        }
        if (symlinkat(target.c_str(), dirFd, name.c_str()) != 0) {
            return false;
        }
        record(dirFd, name);
    }
    runHook();
    return true;
}

void forgetTemporary(int dirFd, const std::string &name)
{
    const std::lock_guard<std::mutex> lock(registry().mutex);
    auto &files = registry().files;
    const auto found = std::find(files.begin(), files.end(), std::make_pair(dirFd, name));
    if (found != files.end()) {
        files.erase(found);
    }
}

void removeTemporariesOnSignal()
{
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&ending, signalNumber);
    }
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    std::thread([ending] {
        int signalNumber = 0;
        while (sigwait(&ending, &signalNumber) != 0) {
        }
        removeAllAndEnd(signalNumber);
    }).detach();
}

void setTemporaryCreatedHook(std::function<void()> hook)
{
    registry().hook = std::move(hook);
}

} // namespace robo
