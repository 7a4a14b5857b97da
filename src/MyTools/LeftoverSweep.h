// Removes what interrupted copies left in a folder tree: the temporary files of robocopy and of the copy into
// target 2 whose writer has ended, and in the folder itself those of an archiver that was killed
// (common/LeftoverFiles). A file still being written, a user's file and anything behind a symbolic link stay
// as they are.
#pragma once

#include <QString>
#include <QStringList>

class LeftoverSweep {
public:
    virtual ~LeftoverSweep() = default;

    // The paths of the files it removed below folder (at any depth); none when folder cannot be read.
    virtual QStringList removeLeftovers(const QString &folder) = 0;
};
