// The recursive file search on Linux (the pruning's FindFiles), reading folders with readdir.
#pragma once

#include "MyTools/FileSearch.h"

// True when name matches mask: "*" any run of characters, "?" exactly one, without regard to case; "*.*"
// matches every name, also one without a dot.
bool matchesMask(const QString &name, const QString &mask);

class LinuxFileSearch : public FileSearch {
public:
    // Entries come in the order the folder yields them. A symbolic link to a file counts as a file; a link to
    // a folder is neither listed nor searched, so the search never leaves startDir's tree and never loops.
    void FindFiles(QStringList &filesList, const QString &startDir, const QString &fileMask) override;
};
