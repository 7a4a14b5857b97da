// Starting a child process without a shell and collecting its exit status: the common ground of the program
// runner and the console capture.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

namespace subprocess {

// Owns one file descriptor and closes it.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : m_fd(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept;
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

// A pipe whose two ends are closed on exec; invalid ends when it could not be made.
struct Pipe {
    UniqueFd readEnd;
    UniqueFd writeEnd;
};
Pipe makePipe();

// What to start and how.
struct StartOptions {
    QString program;              // path of the file to run
    QStringList arguments;        // without the program itself
    QString workDir;              // empty: the caller's current directory
    bool ownProcessGroup = false; // the child leads a new process group
    bool nullInput = false;       // standard input from /dev/null instead of the caller's
    int outputFd = -1;            // standard output and error both go here; -1 keeps the caller's
    // The progress channel's write end: open in the child under the same number, which its environment
    // names (common/ProgressChannel.h). -1: the child's environment names no channel.
    int progressFd = -1;
};

// Starts the program as described. Its process id, or -1 when it could not be started (missing, not
// executable, no such workDir); errno tells why. The child starts with every signal at its default and
// unblocked, and gets SIGTERM when this process ends, however it ends: nothing it runs outlives the run.
pid_t spawn(const StartOptions &start);

// Reaps the child when it has ended and returns its exit status; nothing while it still runs. A child that
// cannot be waited for (not ours) counts as ended with status -1, so that no wait loops forever.
std::optional<int> tryReap(pid_t pid);

// As tryReap, after waiting up to timeoutMs for the child to end: a caller that serves a window between its
// waits learns of the end at once, not only at its next look.
std::optional<int> reapWithin(pid_t pid, int timeoutMs);

} // namespace subprocess
