// The copy of target 1 into target 2 on Linux: the content of one folder copied into another, file by file.
#pragma once

#include "MyTools/FolderCopy.h"
#include "MyTools/ProgramStallCheck.h"

#include <QString>

class StallListener;

class LinuxFolderCopy : public FolderCopy {
public:
    // stall, when set, is told when the copy has done nothing for stallLimitMs ("Die Kopie nach TODIR"), and
    // when it works again.
    explicit LinuxFolderCopy(StallListener *stall = nullptr, qint64 stallLimitMs = kStallLimitMs)
        : m_stall(stall), m_stallLimitMs(stallLimitMs)
    {
    }

    // A new file is written unnamed (O_TMPFILE) and linked in when complete; one that replaces an older copy
    // is written under a temporary name beside its place (".~sicherung-PID-N", locked while it is written)
    // and renamed into it. So an interrupted copy never leaves half a file under the real name, and what it
    // leaves is known as such (common/LeftoverFiles); such temporary files in fromDir are not copied. A file
    // whose size and modification time already equal the source's is left alone. Symbolic links are copied as
    // links, never followed; an entry in toDir that is in the way of a folder (or a folder in the way of a
    // file) is a failure, not replaced. Special files (pipes, sockets, devices) are skipped. Fails also when
    // fromDir is missing; of several failures the first in the order of the walk is reported. The copy runs
    // on two threads of its own while the calling thread serves the window (MyTools/ServedWait).
    Result<> CopyDir(const QString &fromDir, const QString &toDir) override;

    // True when toDir is fromDir or lies inside it, comparing the paths with links resolved (toDir need not
    // exist yet).
    static bool isSameOrInside(const QString &fromDir, const QString &toDir);

private:
    StallListener *m_stall;
    qint64 m_stallLimitMs;
};
