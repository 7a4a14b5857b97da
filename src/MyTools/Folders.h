// Folders by their bytes, for the window's folder fields and dialog and the run's subfolder list: what Qt's
// QDir and QFileInfo would answer for a name that is UTF-8, also for one that is not (MyTools/PathBytes).
#pragma once

#include "MyTools/Result.h"

#include <QString>
#include <QStringList>

namespace folders {

// The current working folder; empty when it cannot be read.
QString currentFolder();

// path, from the current folder when it is relative.
QString absolutePath(const QString &path);

// True for an existing folder or a link to one.
bool isFolder(const QString &path);

// isFolder asked beside the window (MyTools/AnswerAside): false also for a folder that has not answered
// within kAnswerWait, as one on a share that stopped answering.
bool answersAsFolder(const QString &path);

// Whether a symbolic link to a folder counts as one of the folders.
enum class LinksToFolders { Counted, Left };

// The names of the folders in dir, in the order the file system gives them, "." and ".." not. Empty when dir
// cannot be read.
QStringList folderNames(const QString &dir, LinksToFolders links);

// Creates the folder dir (one level).
Result<> makeFolder(const QString &dir);

} // namespace folders
