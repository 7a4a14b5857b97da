// Copies the content of one folder into another (the run's CopyDir, the copy into target 2).
#pragma once

#include "MyTools/Result.h"

#include <QString>

class FolderCopy {
public:
    virtual ~FolderCopy() = default;

    // Copies everything inside fromDir directly into toDir, creating folders, overwriting without a question,
    // keeping modification times and permission bits. Fails when fromDir is no folder, when toDir is fromDir
    // or lies inside it (nothing copied then), or when anything could not be copied (the rest is copied).
    virtual Result<> CopyDir(const QString &fromDir, const QString &toDir) = 0;
};
