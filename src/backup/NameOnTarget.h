// Paths of the run that a target may take for one ("Bilder~..." and "bilder~..." on exFAT): the key that
// finds the candidates without asking, and the target's own answer for them.
#pragma once

#include <QByteArray>
#include <QString>

class FileSystem;

namespace nameontarget {

// The folder of a clean path and the clash key (common/NameClash) of its name, as one key: paths whose keys
// differ are never one file on any target.
QByteArray clashKeyOf(const QString &path);

// True when the target takes the two clean paths for one file: the same path, or one of the same clash key
// that its file system does not tell apart.
bool takenForOne(FileSystem &fs, const QString &a, const QString &b);

} // namespace nameontarget
