// Makes destination folders when something first goes into them, parents first. The walk's threads share one
// creator, which makes one folder at a time and keeps every node's DestinationState.
#pragma once

#include "robocopy/DirNode.h"

#include <mutex>

namespace robo {

class FolderCreator {
public:
    explicit FolderCreator(const CopyRun &run) : m_run(run) {}

    // Makes the destination folder of `node` and any missing parent unless they are there, and returns the
    // state after. A folder that cannot be made is logged and marks its node failed; the folders below it are
    // then Failed too, without a line of their own.
    DestinationState ensureCreated(DirNode &node);

    // The node's state as it is now.
    DestinationState state(const DirNode &node);

private:
    DestinationState ensureCreatedLocked(DirNode &node);

    const CopyRun &m_run;
    std::mutex m_mutex;
};

} // namespace robo
