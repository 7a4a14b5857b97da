/*
 * Creates destination folders on demand under one mutex: the public calls take the lock and run
 * the recursive routine, which settles each Missing ancestor first. Parents therefore exist before
 * their children, and a node's destinationState changes only under the lock.
 */
#include "robocopy/FolderCreator.h"

#include "robocopy/CopyRun.h"

#include <cerrno>
#include <sys/stat.h>

namespace robo {

DestinationState FolderCreator::ensureCreated(DirNode &node)
{
    const std::lock_guard lock(m_mutex);
    return ensureCreatedLocked(node);
}

DestinationState FolderCreator::state(const DirNode &node)
{
    const std::lock_guard lock(m_mutex);
    return node.destinationState;
}

DestinationState FolderCreator::ensureCreatedLocked(DirNode &node)
{
    if (node.destinationState != DestinationState::Missing) {
        return node.destinationState;
    }
    // A failed parent passes its error down without a new log line, so only the topmost failure is
    // logged.
    if (node.parent && ensureCreatedLocked(*node.parent) == DestinationState::Failed) {
        node.createError = node.parent->createError;
        return node.destinationState = DestinationState::Failed;
    }
    // owner-only until the contents are in; the folder gets the source's mode when it is finished
    if (mkdir(node.destinationPath.c_str(), m_run.options.keepMode ? 0700 : 0777) == 0) {
        if (node.parent) {
            node.parent->modified = true;
        }
        return node.destinationState = DestinationState::Created;
    }
    const int error = errno;
    struct stat st {};
    // EEXIST counts only when lstat shows a directory; a file or link in the way fails.
    if (error == EEXIST && lstat(node.destinationPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return node.destinationState = DestinationState::Existed;
    }
    m_run.logError(error, "Zielverzeichnis anlegen", node.destinationPath + "/", true);
    node.failed = true;
    node.createError = error;
    return node.destinationState = DestinationState::Failed;
}

} // namespace robo
