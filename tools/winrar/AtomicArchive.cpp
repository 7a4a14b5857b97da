#include "winrar/AtomicArchive.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace winrar {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;
// Writeback is started every few MiB so that the final fsync has little left to wait for.
constexpr zip_uint64_t kWritebackStep = 8 << 20;

std::string resolveLink(const std::string &path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char *resolved = realpath(path.c_str(), nullptr)) {
            std::string result(resolved);
            std::free(resolved);
            return result;
        }
    }
    return path;
}

std::string folderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

AtomicArchive::AtomicArchive(std::string path, const std::atomic<bool> *cancel)
    : m_path(resolveLink(path)), m_tmpPath(m_path + ".tmp"), m_folder(folderOf(m_path)), m_cancel(cancel)
{
    zip_error_init(&m_zipError);
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The owner's alone while it is written; an existing archive's mode is given to it at the rename.
        const int fd = open(m_tmpPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            m_errno = errno;
            return;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            m_errno = errno;
            close(fd);
            return;
        }
        // The file may have been renamed into place by the run that held the lock: then it is an archive now,
        // and a fresh temporary file is needed.
        struct stat byPath {};
        if (fstat(fd, &m_tmpStat) == 0 && stat(m_tmpPath.c_str(), &byPath) == 0 &&
            sameFile(m_tmpStat, byPath)) {
            if (ftruncate(fd, 0) != 0) {
                m_errno = errno;
                close(fd);
                return;
            }
            m_tmpFd = fd;
            return;
        }
        close(fd);
    }
    m_errno = EWOULDBLOCK;
}

AtomicArchive::~AtomicArchive()
{
    if (m_tmpFd >= 0) {
        struct stat byPath {};
        if (!m_committed && stat(m_tmpPath.c_str(), &byPath) == 0 && sameFile(byPath, m_tmpStat)) {
            unlink(m_tmpPath.c_str());
        }
        close(m_tmpFd);
    }
    if (m_readFd >= 0) {
        close(m_readFd);
    }
    zip_error_fini(&m_zipError);
}

bool AtomicArchive::openExisting()
{
    struct stat st {};
    if (stat(m_path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return true;
        }
        m_errno = errno;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        m_errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    m_readFd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_readFd < 0 || fstat(m_readFd, &m_archiveStat) != 0) {
        m_errno = errno;
        return false;
    }
    return true;
}

std::vector<std::pair<dev_t, ino_t>> AtomicArchive::ownFiles() const
{
    std::vector<std::pair<dev_t, ino_t>> files{{m_tmpStat.st_dev, m_tmpStat.st_ino}};
    if (m_readFd >= 0) {
        files.emplace_back(m_archiveStat.st_dev, m_archiveStat.st_ino);
    }
    return files;
}

zip_source_t *AtomicArchive::makeSource(zip_error_t *error)
{
    return zip_source_function_create(&AtomicArchive::callback, this, error);
}

zip_int64_t AtomicArchive::callback(void *self, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    return static_cast<AtomicArchive *>(self)->handle(data, length, command);
}

zip_int64_t AtomicArchive::fail(int zipError, int systemError)
{
    zip_error_set(&m_zipError, zipError, systemError);
    return -1;
}

zip_int64_t AtomicArchive::handle(void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    switch (command) {
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE |
               zip_source_make_command_bitmap(ZIP_SOURCE_BEGIN_WRITE_CLONING, ZIP_SOURCE_ACCEPT_EMPTY, -1);
    case ZIP_SOURCE_STAT: {
        if (m_readFd < 0) {
            return fail(ZIP_ER_READ, ENOENT); // libzip then starts a new archive
        }
        auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &m_zipError);
        if (st == nullptr) {
            return -1;
        }
        zip_stat_init(st);
        st->size = static_cast<zip_uint64_t>(m_archiveStat.st_size);
        st->mtime = m_archiveStat.st_mtim.tv_sec;
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ACCEPT_EMPTY:
        return 0; // an empty file is not an archive: it is left alone like any other non-ZIP file
    case ZIP_SOURCE_OPEN:
        m_readOffset = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const ssize_t got = pread(m_readFd, data, length, static_cast<off_t>(m_readOffset));
        if (got < 0) {
            return fail(ZIP_ER_READ, errno);
        }
        m_readOffset += static_cast<zip_uint64_t>(got);
        return got;
    }
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t offset = zip_source_seek_compute_offset(
            m_readOffset, static_cast<zip_uint64_t>(m_archiveStat.st_size), data, length, &m_zipError);
        if (offset < 0) {
            return -1;
        }
        m_readOffset = static_cast<zip_uint64_t>(offset);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(m_readOffset);
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&m_zipError, data, length);
    case ZIP_SOURCE_BEGIN_WRITE:
        return beginWrite(0);
    case ZIP_SOURCE_BEGIN_WRITE_CLONING:
        return beginWrite(length);
    case ZIP_SOURCE_WRITE:
        return write(data, length);
    case ZIP_SOURCE_SEEK_WRITE:
        return seekWrite(data, length);
    case ZIP_SOURCE_TELL_WRITE:
        return static_cast<zip_int64_t>(m_writeOffset);
    case ZIP_SOURCE_COMMIT_WRITE:
        return commit();
    case ZIP_SOURCE_ROLLBACK_WRITE:
        rollback();
        return 0;
    case ZIP_SOURCE_REMOVE:
        // An archive is never deleted: an update that would leave no entry is refused before it gets here.
        return fail(ZIP_ER_RDONLY, 0);
    default:
        return fail(ZIP_ER_OPNOTSUPP, 0);
    }
}

zip_int64_t AtomicArchive::beginWrite(zip_uint64_t keep)
{
    m_buffer.clear();
    m_buffer.reserve(kBufferSize);
    m_readBackRefused = false;
    if (ftruncate(m_tmpFd, 0) != 0) {
        m_writeErrno = errno;
        return fail(ZIP_ER_WRITE, errno);
    }
    // The unchanged start of the old archive is copied inside the kernel (a reflink where the file system
    // can).
    loff_t in = 0, out = 0;
    while (static_cast<zip_uint64_t>(out) < keep) {
        const ssize_t copied = copy_file_range(
            m_readFd, &in, m_tmpFd, &out, static_cast<std::size_t>(keep) - static_cast<std::size_t>(out), 0);
        if (copied <= 0) {
            const int error = copied == 0 ? EIO : errno;
            if (ftruncate(m_tmpFd, 0) != 0) {
                m_writeErrno = errno;
            }
            return fail(ZIP_ER_WRITE, error); // libzip then writes everything itself
        }
    }
    m_writeOffset = m_writeEnd = m_bufferStart = m_writebackStart = keep;
    return 0;
}

bool AtomicArchive::writeAll(const char *data, std::size_t length, off_t offset)
{
    while (length > 0) {
        const ssize_t written = pwrite(m_tmpFd, data, length, offset);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            m_writeErrno = errno;
            return false;
        }
        data += written, length -= static_cast<std::size_t>(written), offset += written;
    }
    return true;
}

bool AtomicArchive::flushBuffer()
{
    if (m_buffer.empty()) {
        return true;
    }
    if (!writeAll(m_buffer.data(), m_buffer.size(), static_cast<off_t>(m_bufferStart))) {
        return false;
    }
    const zip_uint64_t end = m_bufferStart + m_buffer.size();
    m_buffer.clear();
    if (m_onFirstWrite) {
        std::exchange(m_onFirstWrite, nullptr)();
    }
    if (end >= m_writebackStart + kWritebackStep) {
        sync_file_range(m_tmpFd, static_cast<off_t>(m_writebackStart),
                        static_cast<off_t>(end - m_writebackStart), SYNC_FILE_RANGE_WRITE);
        m_writebackStart = end;
    }
    return true;
}

zip_int64_t AtomicArchive::write(const void *data, zip_uint64_t length)
{
    if (m_cancel != nullptr && m_cancel->load()) {
        m_writeErrno = EINTR;
        return fail(ZIP_ER_WRITE, EINTR);
    }
    if (m_writeOffset != m_bufferStart + m_buffer.size()) {
        if (!flushBuffer()) {
            return fail(ZIP_ER_WRITE, m_writeErrno);
        }
        m_bufferStart = m_writeOffset;
    }
    const char *bytes = static_cast<const char *>(data);
    m_buffer.insert(m_buffer.end(), bytes, bytes + length);
    m_writeOffset += length;
    m_writeEnd = std::max(m_writeEnd, m_writeOffset);
    if (m_buffer.size() >= kBufferSize && !flushBuffer()) {
        return fail(ZIP_ER_WRITE, m_writeErrno);
    }
    return static_cast<zip_int64_t>(length);
}

zip_int64_t AtomicArchive::seekWrite(void *data, zip_uint64_t length)
{
    const zip_int64_t offset =
        zip_source_seek_compute_offset(m_writeOffset, m_writeEnd, data, length, &m_zipError);
    if (offset < 0) {
        return -1;
    }
    m_writeOffset = static_cast<zip_uint64_t>(offset);
    return 0;
}

zip_int64_t AtomicArchive::commit()
{
    if (!flushBuffer()) {
        return fail(ZIP_ER_WRITE, m_writeErrno);
    }
    if (m_readBack && !m_readBack(m_tmpFd, m_writeEnd)) {
        m_readBackRefused = true;
        return fail(ZIP_ER_CRC, 0);
    }
    if (fsync(m_tmpFd) != 0) {
        m_writeErrno = errno;
        return fail(ZIP_ER_WRITE, errno);
    }
    // A backup holds files of every mode: a new archive is the owner's alone, whatever the umask; an existing
    // one keeps the mode its owner gave it.
    fchmod(m_tmpFd, m_readFd >= 0 ? m_archiveStat.st_mode & 07777 : S_IRUSR | S_IWUSR);
    if (rename(m_tmpPath.c_str(), m_path.c_str()) != 0) {
        m_writeErrno = errno;
        return fail(ZIP_ER_RENAME, errno);
    }
    m_committed = true;
    const int folder = open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || fsync(folder) != 0) {
        m_folderSyncFailed = true;
    }
    if (folder >= 0) {
        close(folder);
    }
    return 0;
}

void AtomicArchive::rollback()
{
    m_buffer.clear();
    if (!m_committed && ftruncate(m_tmpFd, 0) != 0) {
        m_writeErrno = m_writeErrno != 0 ? m_writeErrno : errno;
    }
}

} // namespace winrar
