// Copies the content of one folder into another (the run's CopyDir, the copy into target 2).
#pragma once

#include <QString>

class FolderCopy {
public:
    virtual ~FolderCopy() = default;

    // Copies everything inside fromDir directly into toDir, creating folders, overwriting without a question,
    // keeping modification times and permission bits. False when toDir is fromDir or lies inside it, or when
    // anything could not be copied.
    virtual bool CopyDir(const QString &fromDir, const QString &toDir) = 0;
};
