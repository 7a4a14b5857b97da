// The program's folders as tests hand them to the windows and the run: a portable copy in a folder, or an
// installed one with the user's folders below a home folder of the test.
#pragma once

#include "settings/OwnFolders.h"

#include <QDir>

namespace testfolders {

// A portable copy whose executable lies in dir; what it remembers per user goes below dir/home.
inline OwnFolders portable(const QString &dir)
{
    const QString clean = QDir::cleanPath(dir);
    return decideOwnFolders(clean + QStringLiteral("/sicherung"),
                            FolderFacts{true, clean + QStringLiteral("/home"), {}, {}});
}

// An installed copy in programDir for the user whose home folder is home.
inline OwnFolders installed(const QString &programDir, const QString &home)
{
    return decideOwnFolders(QDir::cleanPath(programDir) + QStringLiteral("/sicherung"),
                            FolderFacts{false, QDir::cleanPath(home), {}, {}});
}

} // namespace testfolders
