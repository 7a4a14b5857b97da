// The recursive file search on Linux (the pruning's FindFiles), reading folders with readdir.
#pragma once

#include "MyTools/FileSearch.h"
#include "MyTools/ProgramStallCheck.h"

class StallListener;

// True when name matches mask: "*" any run of characters, "?" exactly one, without regard to case; "*.*"
// matches every name, also one without a dot.
bool matchesMask(const QString &name, const QString &mask);

class LinuxFileSearch : public FileSearch {
public:
    // stall, when set, is told when the search has done nothing for stallLimitMs ("Die Suche in STARTDIR"),
    // and when it works again.
    explicit LinuxFileSearch(StallListener *stall = nullptr, qint64 stallLimitMs = kStallLimitMs)
        : m_stall(stall), m_stallLimitMs(stallLimitMs)
    {
    }

    // Entries come in the order the folder yields them. A symbolic link to a file counts as a file; a link to
    // a folder is neither listed nor searched, so the search never leaves startDir's tree and never loops.
    // The search runs on a thread of its own while the calling thread serves the window (MyTools/ServedWait).
    void FindFiles(QStringList &filesList, const QString &startDir, const QString &fileMask) override;

private:
    StallListener *m_stall;
    qint64 m_stallLimitMs;
};
