/*
 * Finishes a folder of the walk once its last holder lets go: the destructor counts it in the
 * summary and, unless /L, gives its destination copy the source's mode and times. markIncluded
 * marks the chain of parents, and the two free functions map a destination state to a summary
 * column and to whether the folder is there.
 */
#include "robocopy/DirNode.h"

#include "robocopy/CopyRun.h"
#include "robocopy/FileCompare.h"

#include <cerrno>
#include <fcntl.h>

namespace robo {

namespace {

// Gives the destination folder the source's mode and times, after its contents, whose writing changed them.
void applyAttributes(const DirNode &node)
{
    const CopyRun &run = node.run;
    const char *path = node.destinationPath.c_str();
    // The old destination state can be compared only when the folder existed and its stat was
    // read, so a folder this run created always gets its mode with keepMode. A folder opened up
    // for this run gets its mode back even without keepMode, from before.
    const bool known = node.destinationState == DestinationState::Existed && node.destinationKnown;
    const mode_t before = node.destination.st_mode & 01777;
    const mode_t mode = run.options.keepMode ? node.source.st_mode & 01777 : before;
    const bool setMode = node.openedUp || (run.options.keepMode && (!known || before != mode));
    // A failed chmod is not logged on a destination with 2-second times, as such a destination may
    // not hold permission bits.
    if (setMode && chmod(path, mode) != 0 && !run.roots.coarseTimes) {
        run.logError(errno, "Verzeichnisrechte setzen", node.destinationPath + "/");
    }
    const bool sameTime = known && timesMatch(fileTime(node.source.st_mtim),
                                              fileTime(node.destination.st_mtim), run.roots.coarseTimes);
    const struct timespec times[2] = {node.source.st_atim, node.source.st_mtim};
    // Times are set when they differ from the destination's old ones, or when writing into the
    // folder changed them (modified).
    if (run.options.keepTimes && (!sameTime || node.modified) && utimensat(AT_FDCWD, path, times, 0) != 0) {
        run.logError(errno, "Verzeichniszeit setzen", node.destinationPath + "/");
    }
}

} // namespace

DirNode::DirNode(const CopyRun &run, std::shared_ptr<DirNode> parent) : run(run), parent(std::move(parent)) {}

DirNode::~DirNode()
{
    // A failed folder is counted as failed and gets neither its mode nor its times.
    if (failed) {
        run.counters.add(Dirs, Total);
        run.counters.add(Dirs, Failed);
        return;
    }
    const bool listOnly = run.options.listOnly;
    // The root is always counted; a subfolder only when emptyDirs is set or it holds a selected
    // file.
    if (!parent || run.options.emptyDirs || included) {
        run.counters.add(Dirs, Total);
        run.counters.add(Dirs, folderColumn(destinationState, listOnly));
    }
    if (!listOnly && destinationPresent(destinationState)) {
        applyAttributes(*this);
    }
}

void DirNode::markIncluded()
{
    // The walk stops at the first folder already marked, as exchange returns its old value and the
    // thread that marked it goes on up the chain; so each folder is set once, however many files
    // mark it.
    for (DirNode *dir = this; dir && !dir->included.exchange(true); dir = dir->parent.get()) {
    }
}

Column folderColumn(DestinationState state, bool listOnly)
{
    return state == DestinationState::Created || (listOnly && state == DestinationState::Missing) ? Copied
                                                                                                  : Skipped;
}

bool destinationPresent(DestinationState state)
{
    return state == DestinationState::Existed || state == DestinationState::Created;
}

} // namespace robo
