// A clock set by hand.
#pragma once

#include "MyTools/Clock.h"

#include <utility>

// now() returns current unchanged until the test assigns a new value to it.
class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime at = QDateTime(QDate(2021, 5, 1), QTime(22, 0))) : current(std::move(at)) {}
    QDateTime now() override { return current; }

    QDateTime current;
};
