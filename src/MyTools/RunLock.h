// Keeps two runs of one settings file apart, also across processes.
#pragma once

#include "MyTools/Result.h"

class RunLock {
public:
    virtual ~RunLock() = default;

    // Takes the lock without waiting; fails while another run holds it (also a run of this process, also this
    // lock itself). The lock is released by unlock() and by the end of the process, however it ends.
    virtual Result<> tryLock() = 0;
    virtual void unlock() = 0;
};
