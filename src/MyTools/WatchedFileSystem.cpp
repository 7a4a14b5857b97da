/*
 * Forwards each file-system query to the wrapped file system through the header's watched
 * template: every method hands on its path and a lambda that calls the same method on m_inner, and
 * the template runs it either directly or under the stall check, keeping its result to return.
 * Only writeUtf8Lines calls m_inner outside that template.
 */
#include "MyTools/WatchedFileSystem.h"

// The name under which runWatched reports a call that hangs, so the report says which path
// stalled.
QString WatchedFileSystem::nameOf(const QString &path)
{
    return QStringLiteral("Die Prüfung von %1").arg(path);
}

bool WatchedFileSystem::fileExists(const QString &path)
{
    return watched(path, [&] { return m_inner.fileExists(path); });
}

bool WatchedFileSystem::dirExists(const QString &path)
{
    return watched(path, [&] { return m_inner.dirExists(path); });
}

Result<> WatchedFileSystem::makeDir(const QString &path)
{
    return watched(path, [&] { return m_inner.makeDir(path); });
}

Result<> WatchedFileSystem::removeFile(const QString &path)
{
    return watched(path, [&] { return m_inner.removeFile(path); });
}

Result<QDateTime> WatchedFileSystem::modificationTime(const QString &path)
{
    return watched(path, [&] { return m_inner.modificationTime(path); });
}

bool WatchedFileSystem::isEmptyFolder(const QString &dir)
{
    return watched(dir, [&] { return m_inner.isEmptyFolder(dir); });
}

QStringList WatchedFileSystem::subdirectories(const QString &dir)
{
    return watched(dir, [&] { return m_inner.subdirectories(dir); });
}

// Named after `path` alone, though `other` is passed on too.
bool WatchedFileSystem::takenForOne(const QString &path, const QString &other)
{
    return watched(path, [&] { return m_inner.takenForOne(path, other); });
}

// Watched under the name of `one` only: the whole call still runs under the stall check, but a
// stall on `other` is reported with the first path.
FileSystem::SharedEntries WatchedFileSystem::sharedEntries(const QString &one, const QString &other,
                                                           bool subDirs, const QStringList &skip)
{
    return watched(one, [&] { return m_inner.sharedEntries(one, other, subDirs, skip); });
}

QString WatchedFileSystem::resolvedPath(const QString &path)
{
    return watched(path, [&] { return m_inner.resolvedPath(path); });
}

QString WatchedFileSystem::unmountedMountPoint(const QString &path)
{
    return watched(path, [&] { return m_inner.unmountedMountPoint(path); });
}

Result<quint64> WatchedFileSystem::folderDevice(const QString &path)
{
    return watched(path, [&] { return m_inner.folderDevice(path); });
}

Result<> WatchedFileSystem::writeUtf8Lines(const QString &path, const Utf8LineFeed &lines)
{
    return m_inner.writeUtf8Lines(path, lines);
}
