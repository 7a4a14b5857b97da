#include "MyTools/LinuxFolderCopyEntry.h"

#include "MyTools/Subprocess.h"
#include "common/FileData.h"
#include "common/FileTimes.h"
#include "common/LeftoverFiles.h"
#include "common/LinkText.h"
#include "common/NameClash.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace foldercopy {
namespace {

using subprocess::UniqueFd;

EntryOutcome failedAt(bool atSource, int error)
{
    return EntryOutcome{error, atSource, true};
}

const EntryOutcome kWritten{0, false, true};

// The content, mode (unless it has it already) and time of the source into an open destination.
bool fillCopy(int in, int out, const struct stat &st, bool modeSet)
{
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (const int error = filedata::copy(in, out, st); error != 0) {
        errno = error;
        return false;
    }
    return (modeSet || ::fchmod(out, st.st_mode & 07777) == 0) && ::futimens(out, times) == 0;
}

// Gives the unnamed file out the name name in toDir. Without the right to link a descriptor directly (only
// privileged processes have it), through its entry in /proc, once and for all.
bool linkIn(int out, int toDir, const std::string &name)
{
    static std::atomic<bool> direct{true};
    if (direct.load(std::memory_order_relaxed)) {
        if (::linkat(out, "", toDir, name.c_str(), AT_EMPTY_PATH) == 0) {
            return true;
        }
        if (errno != ENOENT && errno != EPERM) {
            return false;
        }
        direct.store(false, std::memory_order_relaxed);
    }
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", out);
    return ::linkat(AT_FDCWD, self, toDir, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// A new file is written unnamed and linked in when complete: a copy that ends half way leaves nothing behind,
// and there is no name to lock or rename. False when this file system or this system has no unnamed files (or
// the name was taken meanwhile); the named way is taken then.
bool copyUnnamed(int in, int toDir, const std::string &name, const struct stat &st, mode_t creationMask,
                 EntryOutcome &outcome)
{
    const mode_t mode = st.st_mode & 0777;
    UniqueFd out(::openat(toDir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (!out.valid()) {
        return false;
    }
    if (!fillCopy(in, out.get(), st, (mode & ~creationMask) == (st.st_mode & 07777))) {
        outcome = failedAt(false, errno);
        return true;
    }
    if (!linkIn(out.get(), toDir, name)) {
        return false;
    }
    outcome = kWritten;
    if (::close(out.release()) != 0) {
        outcome = failedAt(false, errno);
        ::unlinkat(toDir, name.c_str(), 0); // no copy of this file was there before
    }
    return true;
}

// Written under a temporary name (see common/LeftoverFiles) and renamed over the old copy when complete.
EntryOutcome copyNamed(int in, int toDir, const std::string &name, const struct stat &st)
{
    ::lseek(in, 0, SEEK_SET); // after a failed unnamed copy
    std::string temp;
    UniqueFd out;
    do {
        temp = leftover::freshFolderCopyName();
        out.reset(::openat(toDir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    } while (!out.valid() && errno == EEXIST);
    if (!out.valid()) {
        return failedAt(false, errno);
    }
    // Held until the file has its real name: a later run's clean-up leaves a file of a live copy alone.
    ::flock(out.get(), LOCK_EX | LOCK_NB);
    const UniqueFd locked(::dup(out.get()));
    int error = fillCopy(in, out.get(), st, false) ? 0 : errno;
    if (::close(out.release()) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::renameat(toDir, temp.c_str(), toDir, name.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlinkat(toDir, temp.c_str(), 0);
        return failedAt(false, error);
    }
    return kWritten;
}

} // namespace

Existing existingCopy(int fromDir, int toDir, const std::string &name, const struct stat &st,
                      bool coarseTimes)
{
    struct stat existing {};
    if (::fstatat(toDir, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
        return Existing::None;
    }
    if (S_ISDIR(existing.st_mode)) {
        return Existing::Folder;
    }
    const bool sameKind = (S_ISREG(existing.st_mode) && S_ISREG(st.st_mode)) ||
                          (S_ISLNK(existing.st_mode) && S_ISLNK(st.st_mode));
    if (!sameKind || existing.st_size != st.st_size ||
        !common::timesMatch(common::fileTime(st.st_mtim), common::fileTime(existing.st_mtim), coarseTimes)) {
        return Existing::Other;
    }
    if (S_ISLNK(st.st_mode)) {
        const std::string target = common::linkText(fromDir, name.c_str(), static_cast<size_t>(st.st_size));
        return !target.empty() && target == common::linkText(toDir, name.c_str(), target.size())
                   ? Existing::Same
                   : Existing::Other;
    }
    return Existing::Same;
}

EntryOutcome copyFile(int fromDir, int toDir, const std::string &name, const struct stat &st,
                      Existing existing, mode_t creationMask)
{
    if (existing == Existing::Same) {
        return {};
    }
    if (existing == Existing::Folder) {
        return failedAt(false, EISDIR);
    }
    const UniqueFd in(::openat(fromDir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.valid()) {
        return failedAt(true, errno);
    }
    EntryOutcome outcome;
    if (existing == Existing::None && copyUnnamed(in.get(), toDir, name, st, creationMask, outcome)) {
        return outcome;
    }
    return copyNamed(in.get(), toDir, name, st);
}

EntryOutcome copyLink(int fromDir, int toDir, const std::string &name, const struct stat &st,
                      Existing existing)
{
    const std::string target = common::linkText(fromDir, name.c_str(), static_cast<size_t>(st.st_size));
    if (target.empty()) {
        return failedAt(true, errno);
    }
    if (existing == Existing::Folder) {
        return failedAt(false, EISDIR);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = leftover::freshFolderCopyName();
        if (::symlinkat(target.c_str(), toDir, temp.c_str()) == 0) {
            const timespec times[2] = {st.st_atim, st.st_mtim};
            ::utimensat(toDir, temp.c_str(), times, AT_SYMLINK_NOFOLLOW);
            if (::renameat(toDir, temp.c_str(), toDir, name.c_str()) != 0) {
                const int error = errno;
                ::unlinkat(toDir, temp.c_str(), 0);
                return failedAt(false, error);
            }
            return kWritten;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return failedAt(false, errno);
}

bool takenByEarlierName(int toDir, const std::vector<std::string> &names)
{
    return !names.empty() && common::takenByEarlierName(toDir, leftover::freshFolderCopyName(), names).back();
}

} // namespace foldercopy
