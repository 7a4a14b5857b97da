// Keeps two runs of one settings file apart, also across processes.
#pragma once

#include <QString>

class RunLock {
public:
    virtual ~RunLock() = default;

    // Takes the lock without waiting; false (and the reason in *why) when another run holds it. The lock is
    // released by unlock() and by the end of the process, however it ends.
    virtual bool tryLock(QString *why) = 0;
    virtual void unlock() = 0;
};
