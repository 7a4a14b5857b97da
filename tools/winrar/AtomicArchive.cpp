#include "winrar/AtomicArchive.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace winrar {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;
// Writeback is started every few MiB so that the final fsync has little left to wait for.
constexpr std::uint64_t kWritebackStep = 8 << 20;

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

int AtomicArchive::openScratch() const
{
    return open(m_folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

bool AtomicArchive::failWrite(int error)
{
    if (m_writeErrno == 0) {
        m_writeErrno = error;
    }
    return false;
}

bool AtomicArchive::beginWrite()
{
    m_buffer.clear();
    m_buffer.reserve(kBufferSize);
    m_readBackRefused = false;
    m_writeErrno = 0;
    m_writeEnd = m_bufferStart = m_writebackStart = 0;
    return ftruncate(m_tmpFd, 0) == 0 || failWrite(errno);
}

bool AtomicArchive::writeAll(const char *data, std::size_t length, off_t offset)
{
    while (length > 0) {
        const ssize_t written = pwrite(m_tmpFd, data, length, offset);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failWrite(errno);
        }
        data += written, length -= static_cast<std::size_t>(written), offset += written;
    }
    return true;
}

void AtomicArchive::noteWritten()
{
    if (m_onFirstWrite) {
        std::exchange(m_onFirstWrite, nullptr)();
    }
}

bool AtomicArchive::flushBuffer()
{
    if (m_buffer.empty()) {
        return true;
    }
    if (!writeAll(m_buffer.data(), m_buffer.size(), static_cast<off_t>(m_bufferStart))) {
        return false;
    }
    m_bufferStart += m_buffer.size();
    m_buffer.clear();
    noteInFile();
    return true;
}

void AtomicArchive::noteInFile()
{
    noteWritten();
    if (m_bufferStart >= m_writebackStart + kWritebackStep) {
        sync_file_range(m_tmpFd, static_cast<off_t>(m_writebackStart),
                        static_cast<off_t>(m_bufferStart - m_writebackStart), SYNC_FILE_RANGE_WRITE);
        m_writebackStart = m_bufferStart;
    }
    if (m_onInFile) {
        m_onInFile(m_bufferStart);
    }
}

bool AtomicArchive::write(const void *data, std::size_t length)
{
    if (m_cancel != nullptr && m_cancel->load()) {
        return failWrite(EINTR);
    }
    const char *bytes = static_cast<const char *>(data);
    m_buffer.insert(m_buffer.end(), bytes, bytes + length);
    m_writeEnd += length;
    return m_buffer.size() < kBufferSize || flushBuffer();
}

bool AtomicArchive::writeAt(std::uint64_t offset, const void *data, std::size_t length)
{
    if (offset >= m_bufferStart) {
        std::memcpy(m_buffer.data() + (offset - m_bufferStart), data, length);
        return true;
    }
    // the part before the buffer is in the file; a change never reaches past the end written
    const std::size_t inFile =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, m_bufferStart - offset));
    if (!writeAll(static_cast<const char *>(data), inFile, static_cast<off_t>(offset))) {
        return false;
    }
    if (length > inFile) {
        std::memcpy(m_buffer.data(), static_cast<const char *>(data) + inFile, length - inFile);
    }
    return true;
}

bool AtomicArchive::copyFrom(int fd, std::uint64_t offset, std::uint64_t length)
{
    if (m_cancel != nullptr && m_cancel->load()) {
        return failWrite(EINTR);
    }
    if (!flushBuffer()) {
        return false;
    }
    // in pieces, so that what is copied is reported and its writeback started while the rest is copied
    auto in = static_cast<loff_t>(offset);
    while (length > 0) {
        auto out = static_cast<loff_t>(m_bufferStart);
        const ssize_t copied = copy_file_range(fd, &in, m_tmpFd, &out,
                                               static_cast<std::size_t>(std::min(length, kWritebackStep)), 0);
        if (copied == 0) {
            return failWrite(EIO); // the old archive is shorter than its directory said
        }
        if (copied < 0) {
            if (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS) {
                return copyByReading(fd, static_cast<std::uint64_t>(in), length);
            }
            return failWrite(errno);
        }
        m_bufferStart += static_cast<std::uint64_t>(copied);
        m_writeEnd += static_cast<std::uint64_t>(copied);
        length -= static_cast<std::uint64_t>(copied);
        noteInFile();
    }
    return true;
}

bool AtomicArchive::copyByReading(int fd, std::uint64_t offset, std::uint64_t length)
{
    std::vector<char> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(length, kBufferSize)));
    while (length > 0) {
        const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(length, chunk.size()));
        const ssize_t got = pread(fd, chunk.data(), step, static_cast<off_t>(offset));
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return failWrite(got == 0 ? EIO : errno);
        }
        if (!write(chunk.data(), static_cast<std::size_t>(got))) {
            return false;
        }
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::uint64_t>(got);
    }
    return true;
}

bool AtomicArchive::commit()
{
    if (!flushBuffer()) {
        return false;
    }
    // The file goes to the disk while it is read back, which the page cache serves: the disk's time is
    // spent beside the processor's. A file the read-back refuses is dropped all the same.
    int syncError = 0;
    const auto syncFile = [this, &syncError] {
        if (fsync(m_tmpFd) != 0) {
            syncError = errno;
        }
    };
    std::jthread sync; // joined however the read-back ends
    try {
        sync = std::jthread(syncFile);
    } catch (const std::system_error &) {
        // no thread to spare: the fsync follows the read-back
    }
    const bool readBack = !m_readBack || m_readBack(m_tmpFd, m_writeEnd);
    if (sync.joinable()) {
        sync.join();
    } else if (readBack) {
        syncFile();
    }
    if (!readBack) {
        m_readBackRefused = true;
        return false;
    }
    if (syncError != 0) {
        return failWrite(syncError);
    }
    // A backup holds files of every mode: a new archive is the owner's alone, whatever the umask; an existing
    // one keeps the mode its owner gave it.
    fchmod(m_tmpFd, m_readFd >= 0 ? m_archiveStat.st_mode & 07777 : S_IRUSR | S_IWUSR);
    if (rename(m_tmpPath.c_str(), m_path.c_str()) != 0) {
        return failWrite(errno);
    }
    m_committed = true;
    const int folder = open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || fsync(folder) != 0) {
        m_folderSyncFailed = true;
    }
    if (folder >= 0) {
        close(folder);
    }
    return true;
}

void AtomicArchive::rollback()
{
    m_buffer.clear();
    if (!m_committed && ftruncate(m_tmpFd, 0) != 0 && m_writeErrno == 0) {
        m_writeErrno = errno;
    }
}

} // namespace winrar
