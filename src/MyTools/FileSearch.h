// Recursive file search by name pattern (the pruning's FindFiles).
#pragma once

#include <QString>
#include <QStringList>

class FileSearch {
public:
    virtual ~FileSearch() = default;

    // Appends to filesList the full path of every file below startDir whose name matches fileMask ("*", "?",
    // without regard to case; "*.*" matches every name). Depth first, a folder's files before its subfolders;
    // hidden files are found, folders whose name begins with "." are not searched, symbolic links to folders
    // are not followed. A missing or unreadable folder adds nothing. An empty startDir adds nothing.
    virtual void FindFiles(QStringList &filesList, const QString &startDir, const QString &fileMask) = 0;
};
