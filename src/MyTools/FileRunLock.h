// A run lock shared by every process that names the same lock file (flock on it).
#pragma once

#include "MyTools/RunLock.h"

#include <QString>

class FileRunLock : public RunLock {
public:
    explicit FileRunLock(const QString &lockFile);
    ~FileRunLock() override;
    FileRunLock(const FileRunLock &) = delete;
    FileRunLock &operator=(const FileRunLock &) = delete;

    // Fails while another process, another FileRunLock or this one holds the lock; the reason names the lock
    // file. A lock file that can be neither created nor opened (a read-only program folder) cannot keep runs
    // apart: the run is then allowed. The descriptor is closed on exec, so programs started by the run never
    // keep the lock alive.
    Result<> tryLock() override;
    void unlock() override;

private:
    QString m_path;
    int m_fd = -1;
};
