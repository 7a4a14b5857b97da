// The run's file operations, each done beside the window and watched for stalls: a stat of a target on a
// share that stopped answering waits in the kernel without end, and before this the window froze at the
// start of the run without a word in its log.
#pragma once

#include "MyTools/FileSystem.h"
#include "MyTools/ProgramStallCheck.h"

#include <optional>

class StallListener;

class WatchedFileSystem : public FileSystem {
public:
    // Does what inner does; with a listener, every call but writeUtf8Lines (which the run already does on a
    // thread of its own) runs through runWatched, named "Die Prüfung von PATH".
    WatchedFileSystem(FileSystem &inner, StallListener *stall, qint64 stallLimitMs = kStallLimitMs)
        : m_inner(inner), m_stall(stall), m_stallLimitMs(stallLimitMs)
    {
    }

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
    Result<> writeUtf8Lines(const QString &path, const Utf8LineFeed &lines) override;

private:
    template <typename Work> auto watched(const QString &path, Work work) -> decltype(work())
    {
        if (m_stall == nullptr) {
            return work();
        }
        std::optional<decltype(work())> result;
        runWatched([&] { result.emplace(work()); }, nameOf(path), m_stall, m_stallLimitMs);
        return std::move(*result);
    }
    static QString nameOf(const QString &path);

    FileSystem &m_inner;
    StallListener *m_stall;
    qint64 m_stallLimitMs;
};
