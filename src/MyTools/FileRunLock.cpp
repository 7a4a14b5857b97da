/*
 * Takes an exclusive, non-blocking flock on a lock file and writes the holder's process id into
 * it, so that a second run with the same settings file is refused with a reason naming that
 * process. lockFileForSettings resolves the settings file's real path and checks the runtime
 * folder, and lockFileFor turns both into the lock file's name. tryLock opens and locks that file,
 * then checks that the locked file is still the one under the name. unlock, which the destructor
 * also calls, removes the file before closing the descriptor. A set m_fd marks a held lock, and
 * tryLock refuses while it is set.
 */
#include "MyTools/FileRunLock.h"

#include "MyTools/PathBytes.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// flock, again after a signal.
int lockNow(int fd)
{
    int rc = 0;
    do {
        // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of waiting;
        // only EINTR is tried again.
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// The process id that the holder wrote into the lock file, or 0.
long holderOf(int fd)
{
    // The zero initializer and the read of one byte less keep a terminating zero, so strtol always
    // stops inside the buffer.
    char text[32] = {};
    // pread at offset 0 leaves the file offset alone; a file just created by another opener and
    // not yet written reads 0 bytes, which gives 0.
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? std::strtol(text, nullptr, 10) : 0;
}

} // namespace

FileRunLock::FileRunLock(const QString &lockFile) : m_path(lockFile) {}

FileRunLock::~FileRunLock()
{
    unlock();
}

QString FileRunLock::lockFileFor(const QString &realSettingsPath, const QString &runtimeDir)
{
    // Without a runtime folder the lock lies beside the settings file: "/home/u/s.ini" gives
    // "/home/u/s.ini.lock".
    if (runtimeDir.isEmpty()) {
        return realSettingsPath + QStringLiteral(".lock");
    }
    // The first 32 hex characters of the SHA-256 of the path bytes name the file, so one real path
    // always meets one lock file and its slashes never reach the name.
    const QByteArray hash =
        QCryptographicHash::hash(pathToBytes(realSettingsPath), QCryptographicHash::Sha256).toHex();
    QString folder = runtimeDir;
    // Trailing slashes are cut but a lone "/" stays, so "/run/x/" gives
    // "/run/x/sicherung/<hash>.lock".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) {
        folder.chop(1);
    }
    return folder + QStringLiteral("/sicherung/") + QLatin1String(hash.left(32)) + QStringLiteral(".lock");
}

QString FileRunLock::lockFileForSettings(const QString &settingsFile)
{
    const QByteArray file = pathToBytes(settingsFile);
    QByteArray real;
    // realpath with nullptr allocates its result, which free releases.
    if (char *resolved = ::realpath(file.constData(), nullptr)) {
        real = resolved;
        std::free(resolved);
    } else {
        // A settings file that does not exist yet (the window writes it at its close): by its real folder.
        const qsizetype slash = file.lastIndexOf('/');
        const QByteArray folder = slash < 0    ? QByteArray(".")
                                  : slash == 0 ? QByteArray("/")
                                               : file.left(slash);
        char *resolvedFolder = ::realpath(folder.constData(), nullptr);
        // When even the folder cannot be resolved, the path is used as given.
        real = resolvedFolder != nullptr ? QByteArray(resolvedFolder) + '/' + file.mid(slash + 1) : file;
        std::free(resolvedFolder);
    }
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    // The runtime folder counts only as an absolute path to an existing folder; otherwise
    // lockFileFor gets an empty one.
    const bool usable =
        runtime != nullptr && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode);
    return lockFileFor(pathFromBytes(real), usable ? pathFromBytes(runtime) : QString());
}

Result<> FileRunLock::tryLock()
{
    // Reset first, so heldByAnother tells only about this attempt.
    m_heldByAnother = false;
    if (m_fd >= 0) {
        return Failure{QStringLiteral("Eine Sicherung mit diesen Einstellungen läuft bereits (Prozess %1).")
                           .arg(::getpid())};
    }
    const QByteArray path = pathToBytes(m_path);
    const qsizetype slash = path.lastIndexOf('/');
    // max with 1 keeps "/" for a file in the root; a bare name uses ".".
    const QByteArray folder = slash < 0 ? QByteArray(".") : path.left(std::max<qsizetype>(slash, 1));
    ::mkdir(folder.constData(), 0700); // the runtime folder's "sicherung"; an existing one stays as it is
    // A holder removes the file when it is done: a file opened just before that is no lock, so try again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        // O_NOFOLLOW makes the open fail on a symbolic link instead of locking the file it names.
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Read-write is refused for another user's lock file; flock works on a read-only
        // descriptor as well.
        if (fd < 0 && errno == EACCES) {
            fd = ::open(path.constData(),
                        O_RDONLY | O_CLOEXEC | O_NOFOLLOW); // another user's: a lock all the same
        }
        if (fd < 0) {
            return Failure{
                QStringLiteral("Die Sperrdatei %1 kann nicht angelegt werden: %2. Ohne Sperre wird "
                               "keine Sicherung gestartet.")
                    .arg(m_path, systemFailure(errno).reason)};
        }
        // The holder's id is read before the descriptor is closed.
        if (lockNow(fd) != 0) {
            const int error = errno;
            const long holder = holderOf(fd);
            ::close(fd);
            // Any error other than EWOULDBLOCK means no lock can be taken here, so m_heldByAnother
            // stays false.
            if (error != EWOULDBLOCK) {
                return Failure{QStringLiteral("Die Sperrdatei %1 kann nicht gesperrt werden: %2. Ohne Sperre "
                                              "wird keine Sicherung gestartet.")
                                   .arg(m_path, systemFailure(error).reason)};
            }
            m_heldByAnother = true;
            // Holder 0 (empty or unreadable file) names the lock file instead of a process.
            return Failure{holder > 0
                               ? QStringLiteral("Eine Sicherung mit diesen Einstellungen läuft bereits "
                                                "(Prozess %1).")
                                     .arg(holder)
                               : QStringLiteral("Eine Sicherung mit diesen Einstellungen läuft bereits "
                                                "(Sperrdatei %1).")
                                     .arg(m_path)};
        }
        struct stat held {
        }, named{};
        // A holder may have unlinked the file between this open and the flock, leaving a lock on a
        // file without a name. Only when device and inode match the path now is the lock real;
        // otherwise the file is closed and the loop tries again.
        if (::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            m_fd = fd;
            const QByteArray pid = QByteArray::number(::getpid()) + '\n';
            // Truncated first, so the file holds just this id; a failed write still keeps the
            // lock.
            if (::ftruncate(fd, 0) == 0) {
                (void)::pwrite(fd, pid.constData(), static_cast<size_t>(pid.size()), 0);
            }
            return {};
        }
        ::close(fd);
    }
    // All ten attempts found the file replaced under the name.
    return Failure{QStringLiteral("Die Sperrdatei %1 wechselt fortlaufend.").arg(m_path)};
}

void FileRunLock::unlock()
{
    if (m_fd >= 0) {
        // Removed while still held, so that nobody can lock the old file once it is gone.
        ::unlink(pathToBytes(m_path).constData());
        ::close(m_fd);
        // -1 makes a second unlock, as by the destructor after an explicit one, do nothing.
        m_fd = -1;
    }
}
