/*
 * Derives the executable's folder and its default settings file from the executable's path, and
 * reads the running executable's path from /proc/self/exe.
 */
#include "settings/ProgramDirectory.h"

#include "MyTools/PathBytes.h"

#include <climits>
#include <unistd.h>

QString programDirectory(const QString &executablePath)
{
    const qsizetype slash = executablePath.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral("./");
    QString dir = executablePath.left(slash);
    // Dropping repeated slashes turns "/prog" into "" and so "/" after the append, and "a//b" into
    // "a/".
    while (dir.endsWith(u'/'))
        dir.chop(1);
    return dir + u'/';
}

QString settingsFileFor(const QString &executablePath)
{
    const qsizetype nameStart = executablePath.lastIndexOf(u'/') + 1;
    // A dot counts only inside the file name; for "/opt/v1.2/sicherung" the last dot lies in a
    // folder, so ".ini" is appended to the whole path.
    const qsizetype dot = executablePath.lastIndexOf(u'.');
    const QString stem = dot >= nameStart ? executablePath.left(dot) : executablePath;
    return stem + QStringLiteral(".ini");
}

QString runningExecutablePath()
{
    // The link names the file that runs now, also after the program was started through another link.
    char path[PATH_MAX];
    // readlink writes no terminating zero; a length equal to the buffer size may mean truncation,
    // so that case also gives an empty string.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    return length > 0 && length < ssize_t(sizeof path) ? pathFromBytes(QByteArrayView(path, length))
                                                       : QString();
}
