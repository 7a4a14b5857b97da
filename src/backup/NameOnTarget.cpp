/*
 * Compares paths as a target may: first by a key built from the folder bytes and the clash key of
 * the name, and only when the keys match by asking FileSystem.
 */
#include "backup/NameOnTarget.h"

#include "MyTools/FileSystem.h"
#include "MyTools/PathBytes.h"
#include "common/NameClash.h"

#include <string>

namespace nameontarget {

QByteArray clashKeyOf(const QString &path)
{
    const QByteArray bytes = pathToBytes(path);
    const qsizetype slash = bytes.lastIndexOf('/');
    // For a path without a slash, lastIndexOf gives -1, so the folder part is empty and the whole
    // path is the name.
    return bytes.left(slash + 1) +
           QByteArray::fromStdString(common::clashKey(bytes.mid(slash + 1).toStdString()));
}

bool takenForOne(FileSystem &fs, const QString &a, const QString &b)
{
    // The file-system query runs only for distinct paths with equal keys.
    return a == b || (clashKeyOf(a) == clashKeyOf(b) && fs.takenForOne(a, b));
}

} // namespace nameontarget
