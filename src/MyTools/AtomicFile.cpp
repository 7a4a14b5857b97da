#include "MyTools/AtomicFile.h"

#include "MyTools/PathBytes.h"

#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 0 or the errno of the failed step. A short write is an error, not a success.
int writeAll(int fd, QByteArrayView data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        done += n;
    }
    return 0;
}

struct TempFile {
    QByteArray name;
    int fd = -1;
};

// The folder of a file path, without its last "/" ("." for a bare name, "/" for a file in the root).
QByteArray folderOf(const QByteArray &file)
{
    const qsizetype slash = file.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : file.left(slash);
}

// The file a write to path lands in: path itself, or the file a symbolic link there names, also a dangling
// one (a plain write would create that file).
QByteArray writeTarget(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char resolved[PATH_MAX];
    if (::realpath(path.constData(), resolved) != nullptr)
        return resolved;
    char text[PATH_MAX];
    const ssize_t length = ::readlink(path.constData(), text, sizeof text);
    if (length <= 0 || length >= ssize_t(sizeof text))
        return path;
    const QByteArray target(text, length);
    return target.startsWith('/') ? target : folderOf(path) + '/' + target;
}

// A new hidden file beside target, created with the given mode (less the umask).
TempFile openTemp(const QByteArray &target, mode_t mode)
{
    const QByteArray name = target.mid(target.lastIndexOf('/') + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        TempFile temp{folderOf(target) + "/." + name + '.' +
                          QByteArray::number(QRandomGenerator::global()->generate(), 36),
                      -1};
        temp.fd = ::open(temp.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (temp.fd >= 0 || errno != EEXIST)
            return temp;
    }
    errno = EEXIST;
    return {};
}

// Writes, sets the mode when asked (and the owner of the file it replaces, where allowed), flushes to disk
// and closes; removes the temporary file on failure.
int fill(TempFile &temp, const ByteFeed &content, int chmodTo, const struct stat *replaced = nullptr)
{
    int code = 0;
    content([&](QByteArrayView piece) {
        if (code == 0)
            code = writeAll(temp.fd, piece);
    });
    if (code == 0 && replaced)
        (void)!::fchown(temp.fd, replaced->st_uid, replaced->st_gid);
    if (code == 0 && chmodTo >= 0 && ::fchmod(temp.fd, static_cast<mode_t>(chmodTo)) != 0)
        code = errno;
    if (code == 0 && ::fsync(temp.fd) != 0)
        code = errno;
    if (::close(temp.fd) != 0 && code == 0)
        code = errno;
    if (code != 0)
        ::unlink(temp.name.constData());
    return code;
}

void syncFolder(const QByteArray &file)
{
    const int fd = ::open(folderOf(file).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Moves temp to path unless path exists; a hard link where the file system knows no "rename without
// replacing".
int placeWithoutReplacing(const QByteArray &temp, const QByteArray &path)
{
    if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, path.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(temp.constData(), path.constData()) == 0) {
        ::unlink(temp.constData());
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return errno;
    // Neither is offered (FAT and alike): test, then rename; only a file made in between could be replaced.
    struct stat st;
    if (::lstat(path.constData(), &st) == 0)
        return EEXIST;
    return ::rename(temp.constData(), path.constData()) == 0 ? 0 : errno;
}

ByteFeed wholeContent(const QByteArray &data)
{
    return [&data](const ByteSink &sink) {
        sink(data);
    };
}

} // namespace

Result<> replaceFileAtomically(const QString &path, const QByteArray &data)
{
    return replaceFileAtomically(path, wholeContent(data));
}

Result<> replaceFileAtomically(const QString &path, const ByteFeed &content)
{
    const QByteArray target = writeTarget(pathToBytes(path));
    struct stat st;
    const bool exists = ::stat(target.constData(), &st) == 0;
    TempFile temp = openTemp(target, 0666);
    if (temp.fd < 0)
        return systemFailure(errno);
    if (const int code = fill(temp, content, exists ? int(st.st_mode & 07777) : -1, exists ? &st : nullptr))
        return systemFailure(code);
    if (::rename(temp.name.constData(), target.constData()) != 0) {
        const int code = errno;
        ::unlink(temp.name.constData());
        return systemFailure(code);
    }
    syncFolder(target);
    return {};
}

Result<> createFileAtomically(const QString &path, const QByteArray &data, unsigned mode)
{
    const QByteArray file = pathToBytes(path);
    TempFile temp = openTemp(file, 0600);
    if (temp.fd < 0)
        return systemFailure(errno);
    if (const int code = fill(temp, wholeContent(data), int(mode & 07777)))
        return systemFailure(code);
    if (const int code = placeWithoutReplacing(temp.name, file)) {
        ::unlink(temp.name.constData());
        return systemFailure(code);
    }
    syncFolder(file);
    return {};
}
