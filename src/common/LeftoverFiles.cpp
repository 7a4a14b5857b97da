/*
 * Builds and recognises the names of the copies' temporary entries, which are a fixed prefix, the
 * writer's process id, a dash and a counter, and decides whether such an entry is a leftover.
 * ownerOf parses the id back out of a name, processRuns asks /proc (or kill) whether that process
 * still lives, and examine and removeIfLeftOver add the entry's type and a non-blocking flock on
 * regular files. A folder counts only while it holds nothing but empty files, which is what a
 * probe folder leaves. Archive temporaries carry no process id, so for them the name pattern and
 * the lock alone decide.
 */
#include "common/LeftoverFiles.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace leftover {

namespace {

constexpr std::string_view kRobocopyPrefix = ".robocopy-";
constexpr std::string_view kRobocopySuffix = ".tmp";
constexpr std::string_view kFolderCopyPrefix = ".~sicherung-";
constexpr std::size_t kMaxPidDigits = 9; // keeps the number within pid_t
// 20 digits: the most that an unsigned 64-bit counter prints.
constexpr std::size_t kMaxCounterDigits = 20;

// "PID-N" with digits only: the process id.
std::optional<pid_t> pidOfMiddle(std::string_view middle)
{
    const std::size_t dash = middle.find('-');
    // Rejects an empty or overlong id, a missing dash, an empty or overlong counter, and any
    // non-digit; a second dash falls in the counter and fails its digit check. "4711-3" gives dash
    // 4 and id 4711.
    if (dash == 0 || dash == std::string_view::npos || dash > kMaxPidDigits || dash + 1 == middle.size() ||
        middle.size() - dash - 1 > kMaxCounterDigits ||
        middle.find_first_not_of("0123456789", dash + 1) != std::string_view::npos ||
        middle.substr(0, dash).find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    pid_t pid = 0;
    for (const char digit : middle.substr(0, dash)) {
        pid = pid * 10 + (digit - '0');
    }
    // An id of all zeros, such as "000-1", is no process and gives nothing.
    return pid > 0 ? std::optional<pid_t>(pid) : std::nullopt;
}

// An open descriptor on the entry for its lock, or -1 when it cannot be opened (a link: no lock possible).
int openForLock(int dirFd, const char *name)
{
    // With O_NOFOLLOW a link fails to open; O_NONBLOCK keeps the open from waiting should the name
    // now lead to a FIFO.
    return openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

bool lockFree(int fd)
{
    int rc = 0;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    // The lock stays held on fd until it is closed. Any failure other than EWOULDBLOCK (a file
    // system without flock, for one) counts as free, so only a lock held elsewhere keeps the file.
    return rc == 0 || (errno != EWOULDBLOCK);
}

// Removes the regular file unless its writer holds its lock. The lock is held until the name is gone, and the
// name must still lead to the file locked: nobody can take the file over in between.
bool removeUnlocked(int dirFd, const char *name)
{
    const int fd = openForLock(dirFd, name);
    if (fd < 0) {
        return false;
    }
    struct stat opened {
    }, now{};
    // The order matters: lock first, then compare device and inode of the opened file with what
    // the name leads to now, then unlink, so a file put in place of the checked one after the open
    // is left alone.
    const bool removed =
        lockFree(fd) && fstat(fd, &opened) == 0 && fstatat(dirFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        opened.st_dev == now.st_dev && opened.st_ino == now.st_ino && unlinkat(dirFd, name, 0) == 0;
    // Closing releases the lock, only after the name is gone.
    close(fd);
    return removed;
}

// The names in a probe folder that the name check of a killed copy left (common/NameClash): empty files and
// nothing else. Nothing when it holds anything more, which makes it someone's folder to keep.
std::optional<std::vector<std::string>> probeContents(int dirFd, const char *name)
{
    const int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // On success fdopendir takes fd over and closedir closes it; on failure it is closed here.
    DIR *dir = fd < 0 ? nullptr : fdopendir(fd);
    if (dir == nullptr) {
        if (fd >= 0) {
            close(fd);
        }
        return std::nullopt;
    }
    std::vector<std::string> names;
    bool onlyEmptyFiles = true;
    while (const dirent *entry = readdir(dir)) {
        const std::string_view entryName = entry->d_name;
        if (entryName == "." || entryName == "..") {
            continue;
        }
        struct stat st {};
        // A link, a folder, an entry that cannot be looked at, or a file with any bytes ends the
        // scan.
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_size != 0) {
            onlyEmptyFiles = false;
            break;
        }
        names.emplace_back(entryName);
    }
    closedir(dir);
    // An empty folder yields an empty list, not nothing, and so counts as a probe folder.
    return onlyEmptyFiles ? std::optional(std::move(names)) : std::nullopt;
}

// Removes such a probe folder; the folder stays when anything has come into it meanwhile.
bool removeProbe(int dirFd, const char *name)
{
    const std::optional<std::vector<std::string>> names = probeContents(dirFd, name);
    const int fd = names ? openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (fd < 0) {
        return false;
    }
    for (const std::string &file : *names) {
        // Failures are ignored here: if a file is left, or a new one came in, the removal of the
        // folder below fails and the folder stays.
        unlinkat(fd, file.c_str(), 0);
    }
    close(fd);
    return unlinkat(dirFd, name, AT_REMOVEDIR) == 0;
}

} // namespace

std::string robocopyName(pid_t pid, unsigned long n)
{
    // robocopyName(4711, 3) gives ".robocopy-4711-3.tmp".
    return std::string(kRobocopyPrefix) + std::to_string(pid) + "-" + std::to_string(n) +
           std::string(kRobocopySuffix);
}

std::string folderCopyName(pid_t pid, unsigned long n)
{
    return std::string(kFolderCopyPrefix) + std::to_string(pid) + "-" + std::to_string(n);
}

std::string freshFolderCopyName()
{
    // The atomic counter gives each call, from any thread, its own number; the process id is read
    // once.
    static std::atomic<unsigned long> counter{0};
    static const pid_t self = getpid();
    return folderCopyName(self, counter.fetch_add(1));
}

std::optional<pid_t> ownerOf(std::string_view name)
{
    // The size check demands at least one character between prefix and suffix, so ".robocopy-.tmp"
    // is no name of ours.
    if (name.starts_with(kRobocopyPrefix) && name.ends_with(kRobocopySuffix) &&
        name.size() > kRobocopyPrefix.size() + kRobocopySuffix.size()) {
        return pidOfMiddle(name.substr(kRobocopyPrefix.size(),
                                       name.size() - kRobocopyPrefix.size() - kRobocopySuffix.size()));
    }
    // A folder copy's name has no suffix: all after the prefix must be "PID-N".
    if (name.starts_with(kFolderCopyPrefix)) {
        return pidOfMiddle(name.substr(kFolderCopyPrefix.size()));
    }
    return std::nullopt;
}

bool processRuns(pid_t pid)
{
    if (pid <= 0) {
        return false;
    }
    // The own process counts as running without asking /proc.
    if (pid == getpid()) {
        return true;
    }
    const std::string statPath = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = open(statPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // without /proc, only the process table can tell; a process of another user counts as running
        return errno == ENOENT ? false : kill(pid, 0) == 0 || errno == EPERM;
    }
    char text[512];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    // An empty or failed read counts as not running.
    if (n <= 0) {
        return false;
    }
    const std::string_view stat(text, static_cast<std::size_t>(n));
    // The state letter follows the last ')' and a blank, since the command name in parentheses may
    // itself hold ')' or blanks: in "42 (a) b) Z 1", close+2 is 'Z'. Text without that shape
    // counts as running.
    const std::size_t close = stat.rfind(')');
    return close == std::string_view::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

State examine(int dirFd, const char *name)
{
    const std::optional<pid_t> owner = ownerOf(name);
    struct stat st {};
    // FIFOs, sockets and devices are NotOurs whatever their name.
    if (!owner || fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode))) {
        return State::NotOurs;
    }
    // A folder is ours only while it holds nothing but empty files.
    if (S_ISDIR(st.st_mode) && !probeContents(dirFd, name)) {
        return State::NotOurs;
    }
    // A live owner makes the entry InUse without looking at its lock.
    if (processRuns(*owner)) {
        return State::InUse;
    }
    // Once the owner is gone, only a regular file can still be held, by a lock; links and folders
    // are LeftOver, and a file that cannot be opened counts as free.
    const int fd = S_ISREG(st.st_mode) ? openForLock(dirFd, name) : -1;
    const bool free = fd < 0 || lockFree(fd);
    if (fd >= 0) {
        close(fd);
    }
    return free ? State::LeftOver : State::InUse;
}

bool isArchiveTempName(std::string_view name)
{
    constexpr std::string_view suffix = ".zip.tmp";
    constexpr std::size_t shortestDate = 4;
    // "x2024.zip.tmp" passes with four digits before the suffix; "x123.zip.tmp" and ".zip.tmp"
    // alone do not.
    if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix) {
        return false;
    }
    const std::string_view stem = name.substr(0, name.size() - suffix.size());
    std::size_t digits = 0;
    // Counts the digits at the end of the stem, from the last character backwards.
    while (digits < stem.size() && stem[stem.size() - 1 - digits] >= '0' &&
           stem[stem.size() - 1 - digits] <= '9') {
        ++digits;
    }
    return digits >= shortestDate;
}

bool removeArchiveTempIfLeftOver(int dirFd, const char *name)
{
    struct stat st {};
    // No process id is checked: the name, a regular file and a free lock decide.
    return isArchiveTempName(name) && fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode) && removeUnlocked(dirFd, name);
}

bool removeIfLeftOver(int dirFd, const char *name)
{
    const std::optional<pid_t> owner = ownerOf(name);
    struct stat st {};
    // A running owner keeps every kind of entry.
    if (!owner || fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || processRuns(*owner)) {
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        // A link holds no lock, so it goes at once.
        return unlinkat(dirFd, name, 0) == 0;
    }
    if (S_ISDIR(st.st_mode)) {
        // A folder goes only as a probe folder of empty files.
        return removeProbe(dirFd, name);
    }
    return S_ISREG(st.st_mode) && removeUnlocked(dirFd, name);
}

} // namespace leftover
