// The clean-up of interrupted copies on Linux: a walk with folder descriptors that never follows a link.
#pragma once

#include "MyTools/LeftoverSweep.h"

class LinuxLeftoverSweep : public LeftoverSweep {
public:
    QStringList removeLeftovers(const QString &folder) override;
};
