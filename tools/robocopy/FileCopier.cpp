#include "robocopy/FileCopier.h"

#include "common/FileData.h"
#include "common/LinkText.h"
#include "common/RefusedName.h"
#include "robocopy/TemporaryFiles.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace robo {

namespace {

CopyResult failure(const char *action, int error = errno)
{
    CopyResult result;
    result.error = error;
    result.action = action;
    return result;
}

CopyResult setMetadata(int out, const struct stat &source, const CopyFlags &flags)
{
    if (flags.keepMode && fchmod(out, source.st_mode & 01777) != 0 &&
        !(flags.ignoreModeErrors && (errno == EPERM || errno == EOPNOTSUPP))) {
        return failure("Rechte setzen");
    }
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (flags.keepTimes && futimens(out, times) != 0) {
        return failure("Zeitstempel setzen");
    }
    return {};
}

// True when the open source is no longer as `before` found it: written to while it was read, its copy would
// be neither the old state nor the new one, and bear the old time.
bool changedSince(int in, const struct stat &before)
{
    struct stat now {};
    return fstat(in, &now) == 0 &&
           (now.st_size != before.st_size || now.st_mtim.tv_sec != before.st_mtim.tv_sec ||
            now.st_mtim.tv_nsec != before.st_mtim.tv_nsec || now.st_ctim.tv_sec != before.st_ctim.tv_sec ||
            now.st_ctim.tv_nsec != before.st_ctim.tv_nsec);
}

// The data, mode and time of the open source into out. A source that changed meanwhile fails like any copy
// that went wrong (nothing is placed, the old copy stays), so that the step is tried again.
CopyResult fill(int in, int out, const struct stat &source, const CopyFlags &flags)
{
    if (const int error = filedata::copy(in, out, source); error != 0) {
        return failure("Daten kopieren", error);
    }
    if (changedSince(in, source)) {
        return failure("Quelle änderte sich beim Kopieren", EWOULDBLOCK);
    }
    return setMetadata(out, source, flags);
}

// Closes out, a filled file under the recorded temporary name, and renames it to name; removes it when
// something failed before or now.
CopyResult placeTemporary(int out, CopyResult result, int destinationDir, const std::string &temporary,
                          const char *name)
{
    // The lock on the file lasts until it has its real name; close reports late write errors of some file
    // systems (NFS, FUSE) on each descriptor.
    const int locked = dup(out);
    if (close(out) != 0 && result.error == 0) {
        result = failure("Zieldatei schließen");
    }
    if (result.error == 0 && renameat(destinationDir, temporary.c_str(), destinationDir, name) != 0) {
        result = failure("Zieldatei umbenennen");
        result.nameRefused = common::nameRefused(result.error, name);
    }
    if (result.error != 0) {
        unlinkat(destinationDir, temporary.c_str(), 0);
    }
    forgetTemporary(destinationDir, temporary);
    if (locked >= 0) {
        close(locked);
    }
    return result;
}

// Writes the open source into a temporary file of destinationDir and renames it to name.
CopyResult writeNamedCopy(int in, const struct stat &source, int destinationDir, const char *name,
                          const CopyFlags &flags)
{
    const std::string temporary = temporaryName();
    const int out = createTemporary(destinationDir, temporary);
    if (out < 0) {
        return failure("Zieldatei anlegen");
    }
    return placeTemporary(out, fill(in, out, source, flags), destinationDir, temporary, name);
}

// Writes the open source into an unnamed file of destinationDir and links it in as name once complete: a copy
// that ends half way leaves nothing, and a new file needs no temporary name to lock and rename. Over an
// existing file it takes a temporary name first and is renamed, as writeNamedCopy does. Without unnamed files
// (a file system without them, no /proc) the named way is taken.
CopyResult writeCopy(int in, const struct stat &source, int destinationDir, const char *name,
                     const CopyFlags &flags)
{
    const int out = openat(destinationDir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (out < 0) {
        return writeNamedCopy(in, source, destinationDir, name, flags);
    }
    const CopyResult filled = fill(in, out, source, flags);
    if (filled.error != 0) {
        close(out);
        return filled;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(out);
    if (linkat(AT_FDCWD, self.c_str(), destinationDir, name, AT_SYMLINK_FOLLOW) == 0) {
        if (close(out) != 0) {
            const CopyResult result = failure("Zieldatei schließen");
            unlinkat(destinationDir, name, 0); // nothing was there before
            return result;
        }
        return {};
    }
    if (errno == EEXIST) {
        const std::string temporary = temporaryName();
        if (!nameTemporary(out, destinationDir, temporary)) {
            const CopyResult result = failure("Zieldatei anlegen");
            close(out);
            return result;
        }
        return placeTemporary(out, {}, destinationDir, temporary, name);
    }
    const int error = errno;
    close(out);
    if (error != ENOENT && error != EPERM && error != EACCES && error != EOPNOTSUPP && error != ENOSYS) {
        // a full disk, an I/O error, a name the target refuses: the named way fares no better
        CopyResult result = failure("Zieldatei anlegen", error);
        result.nameRefused = common::nameRefused(error, name);
        return result;
    }
    // no /proc, or links not allowed here
    if (lseek(in, 0, SEEK_SET) < 0) {
        return failure("Quelldatei lesen");
    }
    return writeNamedCopy(in, source, destinationDir, name, flags);
}

} // namespace

CopyResult copyOpenFile(int in, const struct stat &source, int destinationDir, const char *name,
                        const CopyFlags &flags)
{
    return writeCopy(in, source, destinationDir, name, flags);
}

CopyResult copyFile(int sourceDir, int destinationDir, const char *name, const CopyFlags &flags)
{
    // O_NONBLOCK: should the entry have turned into a FIFO since it was listed, open must not hang
    const int in = openat(sourceDir, name, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        CopyResult result = failure("Quelldatei öffnen");
        result.sourceVanished = errno == ENOENT;
        return result;
    }
    struct stat source {};
    CopyResult result;
    if (fstat(in, &source) != 0) {
        result = failure("Quelldatei lesen");
    } else if (!S_ISREG(source.st_mode)) {
        result = failure("Quelldatei öffnen", EINVAL);
    } else if (static_cast<std::uint64_t>(source.st_size) > flags.largestFile) {
        result = failure("Zieldatei anlegen", EFBIG);
    } else {
        result = copyOpenFile(in, source, destinationDir, name, flags);
    }
    close(in);
    return result;
}

CopyResult copySymlink(int sourceDir, int destinationDir, const char *name, const struct stat &source,
                       const CopyFlags &flags)
{
    errno = 0;
    const std::string target = common::linkText(sourceDir, name, static_cast<std::size_t>(source.st_size));
    if (target.empty()) {
        CopyResult result = failure("Link lesen", errno ? errno : EINVAL);
        result.sourceVanished = errno == ENOENT;
        return result;
    }
    const std::string temporary = temporaryName();
    if (!createTemporaryLink(target, destinationDir, temporary)) {
        return failure("Link anlegen");
    }
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    CopyResult result;
    if (flags.keepTimes && utimensat(destinationDir, temporary.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0 &&
        errno != EOPNOTSUPP) {
        result = failure("Zeitstempel setzen");
    } else if (renameat(destinationDir, temporary.c_str(), destinationDir, name) != 0) {
        result = failure("Link umbenennen");
        result.nameRefused = common::nameRefused(result.error, name);
    }
    if (result.error != 0) {
        unlinkat(destinationDir, temporary.c_str(), 0);
    }
    forgetTemporary(destinationDir, temporary);
    return result;
}

bool sameSymlink(int sourceDir, int destinationDir, const char *name)
{
    const std::string source = common::linkText(sourceDir, name, 64);
    return !source.empty() && common::linkText(destinationDir, name, source.size()) == source;
}

} // namespace robo
