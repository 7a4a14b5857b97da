// Where the program runner and the console capture hand on the progress that a started companion program
// reports on the progress channel (common/ProgressChannel.h). Called on the GUI thread while the runner or
// the capture waits.
#pragma once

#include "common/ProgressChannel.h"

class ProgressListener {
public:
    virtual ~ProgressListener() = default;

    // The newest record of the running program (only when it differs from the one before).
    virtual void progress(const progress::Record &record) = 0;
    // The program has ended (or could not be started): no more records come from it.
    virtual void progressEnded() = 0;
};
