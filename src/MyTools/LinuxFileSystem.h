// The run's file operations on Linux.
#pragma once

#include "MyTools/FileSystem.h"

class LinuxFileSystem : public FileSystem {
public:
    // The mount tables that unmountedMountPoint reads; tests give their own.
    explicit LinuxFileSystem(const QString &fstab = QStringLiteral("/etc/fstab"),
                             const QString &mountinfo = QStringLiteral("/proc/self/mountinfo"));

    bool fileExists(const QString &path) override;
    bool dirExists(const QString &path) override;
    Result<> makeDir(const QString &path) override;
    Result<> removeFile(const QString &path) override;
    Result<QDateTime> modificationTime(const QString &path) override;
    bool isEmptyFolder(const QString &dir) override;
    QStringList subdirectories(const QString &dir) override;
    bool takenForOne(const QString &path, const QString &other) override;
    SharedEntries sharedEntries(const QString &one, const QString &other, bool subDirs,
                                const QStringList &skip) override;
    QString resolvedPath(const QString &path) override;
    QString unmountedMountPoint(const QString &path) override;
    Result<quint64> folderDevice(const QString &path) override;
    // Written to a temporary file and renamed into place, so a failed write leaves the old file intact.
    Result<> writeUtf8Lines(const QString &path, const Utf8LineFeed &lines) override;

private:
    QString m_fstab, m_mountinfo;
};
