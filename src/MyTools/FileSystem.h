// The file operations that the run needs, behind one interface so that tests can make them fail.
#pragma once

#include "MyTools/LineFeed.h"
#include "MyTools/Result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // True for an existing entry that is not a directory (a link counts by its target). A path with a
    // trailing "/" names a directory only.
    virtual bool fileExists(const QString &path) = 0;
    // True for an existing directory (or a link to one); a trailing "/" makes no difference.
    virtual bool dirExists(const QString &path) = 0;
    // Creates one folder level; fails when it exists already or cannot be made (its parent missing).
    virtual Result<> makeDir(const QString &path) = 0;
    // Removes a file or a link, never a folder.
    virtual Result<> removeFile(const QString &path) = 0;
    // Last modification in local time; fails when it cannot be read (for instance the file has vanished).
    virtual Result<QDateTime> modificationTime(const QString &path) = 0;
    // True for an existing folder that holds nothing, not even a hidden entry; false when it holds something,
    // is no folder or cannot be read.
    virtual bool isEmptyFolder(const QString &dir) = 0;
    // Names of the first-level subdirectories of dir, "." and ".." excluded, hidden ones included, links to
    // folders excluded; empty when dir cannot be read.
    virtual QStringList subdirectories(const QString &dir) = 0;
    // True when the file system takes the two paths for one name, though they are spelled apart ("Bilder.zip"
    // and "bilder.zip" on exFAT, FAT or a Windows share), or they are the same. Asked of the file system
    // itself, in an empty probe folder of a temporary name in their folder that is removed again; false for
    // paths in two folders, or when the probe cannot be made.
    virtual bool takenForOne(const QString &path, const QString &other) = 0;
    // What lies below two folders under the same relative path: the entries that are not folders (files,
    // links, anything else) below one that other also holds as such. Walks one without following links,
    // hidden entries included; with subDirs false only its first level. Folders in skip (resolved paths, in
    // either tree) are left out, and so is every folder that other lacks.
    struct SharedEntries {
        static constexpr qsizetype kFirst = 3;
        qint64 count = 0;
        QStringList first; // the first kFirst of the relative paths, in the order found
    };
    virtual SharedEntries sharedEntries(const QString &one, const QString &other, bool subDirs,
                                        const QStringList &skip) = 0;
    // The absolute path with links resolved and "." and ".." folded, without a trailing "/" (the root stays
    // "/"); what does not exist is kept as written below the part that does.
    virtual QString resolvedPath(const QString &path) = 0;
    // Where /etc/fstab mounts a file system at or above path that is not mounted now (the deepest such
    // folder), so that path lies on the disk below its empty mount point; empty when there is none or when
    // the tables cannot be read.
    virtual QString unmountedMountPoint(const QString &path) = 0;
    // The device of the mounted file system that holds the folder path names now (links followed): another
    // one once a disk is unmounted below its mount point. Fails when path names no folder or cannot be read.
    virtual Result<quint64> folderDevice(const QString &path) = 0;
    // Writes the lines (UTF-8 bytes), each ended by LF, replacing the file; they are written as they come,
    // not gathered first.
    virtual Result<> writeUtf8Lines(const QString &path, const Utf8LineFeed &lines) = 0;
    // The same for lines as text, written as UTF-8.
    Result<> writeLines(const QString &path, const LineFeed &lines)
    {
        return writeUtf8Lines(path, utf8FeedOf(lines));
    }
    Result<> writeLines(const QString &path, const QStringList &lines)
    {
        return writeLines(path, feedOf(lines));
    }
};
