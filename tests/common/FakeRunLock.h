// A run lock that is free unless a test says another run holds it; counts what it was asked.
#pragma once

#include "MyTools/RunLock.h"

class FakeRunLock : public RunLock {
public:
    Result<> tryLock() override
    {
        ++tries;
        if (heldElsewhere) {
            return Failure{reason};
        }
        held = true;
        return {};
    }
    void unlock() override
    {
        ++unlocks;
        held = false;
    }

    bool heldElsewhere = false;
    QString reason = QStringLiteral("Prozess 4711");
    bool held = false;
    int tries = 0;
    int unlocks = 0;
};
