// The clean-up of interrupted copies on Linux: a walk with folder descriptors that never follows a link.
#pragma once

#include "MyTools/LeftoverSweep.h"
#include "MyTools/ProgramStallCheck.h"

class StallListener;

class LinuxLeftoverSweep : public LeftoverSweep {
public:
    // stall, when set, is told when the walk has done nothing for stallLimitMs ("Die Suche nach Resten
    // abgebrochener Sicherungen in FOLDER"), and when it works again.
    explicit LinuxLeftoverSweep(StallListener *stall = nullptr, qint64 stallLimitMs = kStallLimitMs)
        : m_stall(stall), m_stallLimitMs(stallLimitMs)
    {
    }

    // Walks on a thread of its own while the calling thread serves the window (MyTools/ServedWait): a target
    // of a million files, or one on a share that stopped answering, would hold it for as long.
    QStringList removeLeftovers(const QString &folder) override;

private:
    StallListener *m_stall;
    qint64 m_stallLimitMs;
};
