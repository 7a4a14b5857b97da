/*
 * Copies one file or link of a listed folder with retries: each attempt first gets the destination
 * folder's descriptor, made and opened on the first copy into it under the listing's mutex, then
 * copies a link as a link and anything else as a regular file. With listOnly nothing is written
 * and the entry counts as done.
 */
#include "robocopy/EntryCopy.h"

#include "robocopy/CopyRun.h"

#include <cerrno>
#include <fcntl.h>

namespace robo {

namespace {

// A failure that retrying cannot help.
CopyResult permanentFailure(int error)
{
    CopyResult result;
    result.error = error;
    result.permanent = true;
    return result;
}

} // namespace

Outcome EntryCopy::copy(DirListing &dir, const std::string &name, const struct stat &source,
                        const std::string &path)
{
    if (m_run.options.listOnly) {
        return Outcome::Done;
    }
    // Each retry runs the whole attempt again, including the destination lookup, which after one
    // success returns the open descriptor at once.
    const auto attempt = [&] {
        CopyResult failure;
        const int destination = destinationFd(dir, failure);
        if (destination < 0) {
            return failure;
        }
        if (S_ISLNK(source.st_mode)) {
            return copySymlink(dir.sourceFd, destination, name.c_str(), source, m_run.flags);
        }
        return copyFile(dir.sourceFd, destination, name.c_str(), m_run.flags);
    };
    return m_retries.run(attempt, path);
}

int EntryCopy::destinationFd(DirListing &dir, CopyResult &failure)
{
    // The mutex lets only one copy into the folder create and open it; the others wait and then
    // reuse destinationFd.
    const std::lock_guard lock(dir.destinationMutex);
    if (dir.destinationFd >= 0) {
        return dir.destinationFd;
    }
    // A folder that could not be made yields a failure marked permanent, as retrying cannot help.
    if (m_folders.ensureCreated(*dir.node) == DestinationState::Failed) {
        failure = permanentFailure(dir.node->createError); // logged where it failed
        return -1;
    }
    // O_NOFOLLOW keeps a link put in place of the made folder from being entered.
    const int fd = open(dir.node->destinationPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        failure = permanentFailure(errno);
        return -1;
    }
    dir.destinationFd = fd;
    return fd;
}

} // namespace robo
