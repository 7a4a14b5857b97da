// The current local date and time, replaceable in tests.
#pragma once

#include <QDateTime>

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() = 0;
};
