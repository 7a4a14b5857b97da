// The real clock.
#pragma once

#include "MyTools/Clock.h"

class SystemClock : public Clock {
public:
    // The current local date and time.
    QDateTime now() override { return QDateTime::currentDateTime(); }
};
