// A run lock shared by every process that names the same lock file (flock on it), and where that file lives
// for a settings file.
#pragma once

#include "MyTools/RunLock.h"

#include <QString>

class FileRunLock : public RunLock {
public:
    explicit FileRunLock(const QString &lockFile);
    ~FileRunLock() override;
    FileRunLock(const FileRunLock &) = delete;
    FileRunLock &operator=(const FileRunLock &) = delete;

    // Fails while another process, another FileRunLock or this one holds the lock; the reason names the
    // process that holds it. A lock that cannot be taken at all (no folder for it, a file system without
    // locks) fails too: a run that cannot keep others out is not started. The lock's folder is made (for its
    // owner alone) when it is missing. The descriptor is closed on exec, so programs started by the run never
    // keep the lock alive.
    Result<> tryLock() override;
    // Removes the lock file and releases the lock, so that no lock file stays behind.
    void unlock() override;
    // Whether the last tryLock failed because another holds the lock (not because none could be taken).
    bool heldByAnother() const { return m_heldByAnother; }

    // The lock file of a settings file, by its real path (links resolved): in runtimeDir/sicherung/, named by
    // a hash of that path, or beside the settings file ("FILE.lock") when there is no runtime folder (empty).
    static QString lockFileFor(const QString &realSettingsPath, const QString &runtimeDir);
    // The same for a settings file as given: its real path, and $XDG_RUNTIME_DIR when that is an absolute
    // path to a folder.
    static QString lockFileForSettings(const QString &settingsFile);

private:
    QString m_path;
    int m_fd = -1;
    bool m_heldByAnother = false;
};
