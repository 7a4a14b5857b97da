#include "MyTools/FileRunLock.h"

#include "MyTools/PathBytes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FileRunLock::FileRunLock(const QString &lockFile) : m_path(lockFile) {}

FileRunLock::~FileRunLock()
{
    unlock();
}

Result<> FileRunLock::tryLock()
{
    const Failure busy{QStringLiteral("Eine andere Sicherung läuft bereits (Sperrdatei %1).").arg(m_path)};
    if (m_fd >= 0) {
        return busy;
    }
    const QByteArray path = pathToBytes(m_path);
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        return {};
    }
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        if (!held) {
            return {}; // a file system without locks (some network mounts) cannot keep runs apart
        }
        return busy;
    }
    m_fd = fd;
    return {};
}

void FileRunLock::unlock()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
