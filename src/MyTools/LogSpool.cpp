/*
 * Lines are appended as length-prefixed records to m_buffer, which goes to the unnamed file with
 * pwrite at m_fileSize once it reaches kBufferBytes or before the lines are read. When a write
 * fails, that buffer's records move to m_memory; from then on every later line goes there too, so
 * reading the file and then m_memory keeps the appended order. forEachUtf8 reads the file in
 * pieces, handing over whole records and carrying a record cut at a piece's end. clear empties
 * everything and reopens the file when truncating fails.
 */
#include "MyTools/LogSpool.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Records are the line's UTF-8 bytes behind their length (4 bytes): a line may hold any character, even a
// line break.
constexpr std::size_t kBufferBytes = 256 * 1024;
// The length is copied with memcpy in this machine's byte order, and read back the same way.
constexpr std::size_t kHeader = 4;

// The O_TMPFILE file has no name in the folder, so it is gone once its descriptor closes.
int openUnnamed(const QByteArray &folder)
{
    QByteArray dir = folder;
    if (dir.isEmpty()) {
        const char *tmp = std::getenv("TMPDIR");
        dir = tmp != nullptr && *tmp != 0 ? QByteArray(tmp) : QByteArray("/tmp");
    }
    const int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Success, or any error other than the two O_TMPFILE refusals, is returned as it is (-1 for
    // the error); only those two try a named file.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) {
        return fd;
    }
    // A file system without unnamed files: a named one, removed at once.
    QByteArray name = dir + "/sicherung-log-XXXXXX";
    // mkostemp fills in the Xs of name in place; the name is removed right away, so only the
    // descriptor reaches the file.
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0) {
        ::unlink(name.constData());
    }
    return named;
}

// pwrite at an explicit offset, repeated until every byte is written; an interrupted call is
// retried, and an error or a zero-byte write gives false.
bool writeAll(int fd, const char *data, std::size_t size, std::uint64_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Calls take for each whole record in bytes and returns how many bytes those records held.
std::size_t eachRecord(const char *data, std::size_t size, const std::function<void(QByteArrayView)> &take)
{
    std::size_t pos = 0;
    // Example: 10 bytes holding a 3-byte record take 4 + 3 = 7 bytes; the 3 left cannot hold a
    // header, so 7 is returned.
    while (size - pos >= kHeader) {
        std::uint32_t length = 0;
        std::memcpy(&length, data + pos, kHeader);
        // Subtracted, not added, so a large length cannot wrap around and pass the check.
        if (size - pos - kHeader < length) {
            break;
        }
        take(QByteArrayView(data + pos + kHeader, static_cast<qsizetype>(length)));
        pos += kHeader + length;
    }
    return pos;
}

} // namespace

// When no file can be opened, m_fd stays -1 and every line goes to memory.
LogSpool::LogSpool(const QByteArray &folder) : m_folder(folder)
{
    m_fd = openUnnamed(m_folder);
}

LogSpool::~LogSpool()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// Also empties m_memory, so the lines after a clear go to the file again when it is usable.
void LogSpool::clear()
{
    m_buffer.clear();
    m_memory.clear();
    m_fileSize = 0;
    if (m_fd >= 0 && ::ftruncate(m_fd, 0) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // Reached both after a failed truncate and when there was no file; if opening fails again,
    // lines stay in memory.
    if (m_fd < 0) {
        m_fd = openUnnamed(m_folder);
    }
}

void LogSpool::append(QByteArrayView line)
{
    // Once any line is in memory, later lines must follow it there, or reading file-then-memory
    // would reorder them.
    if (m_fd < 0 || !m_memory.isEmpty()) {
        m_memory << line.toByteArray();
        return;
    }
    const auto length = static_cast<std::uint32_t>(line.size());
    m_buffer.append(reinterpret_cast<const char *>(&length), kHeader);
    m_buffer.append(line.data(), static_cast<std::size_t>(line.size()));
    // The buffer grows to at most kBufferBytes plus one record before it is written.
    if (m_buffer.size() >= kBufferBytes) {
        writeBuffer();
    }
}

// const because forEachUtf8 must write the buffer before reading; the fields it changes are
// mutable.
void LogSpool::writeBuffer() const
{
    if (m_buffer.empty()) {
        return;
    }
    // Records go right behind the whole records already in the file.
    if (writeAll(m_fd, m_buffer.data(), m_buffer.size(), m_fileSize)) {
        m_fileSize += static_cast<std::uint64_t>(m_buffer.size());
    } else {
        // The file takes no more: what it holds stays there, the rest and all later lines stay in memory.
        eachRecord(m_buffer.data(), m_buffer.size(),
                   [this](QByteArrayView line) { m_memory << line.toByteArray(); });
    }
    // Emptied either way: the records are now in the file or in m_memory.
    m_buffer.clear();
}

void LogSpool::forEach(const std::function<void(const QString &line)> &take) const
{
    forEachUtf8([&take](QByteArrayView line) { take(QString::fromUtf8(line)); });
}

// The buffer is written first so its records are read from the file like the others.
void LogSpool::forEachUtf8(const std::function<void(QByteArrayView line)> &take) const
{
    if (m_fd >= 0) {
        writeBuffer();
        QByteArray chunk;
        std::uint64_t offset = 0;
        char piece[64 * 1024];
        // offset is the file position of chunk's first byte; reading goes on until chunk reaches
        // m_fileSize.
        while (offset + static_cast<std::uint64_t>(chunk.size()) < m_fileSize) {
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(
                sizeof piece, m_fileSize - offset - static_cast<std::uint64_t>(chunk.size())));
            // Reads on right after the bytes already held in chunk.
            const ssize_t n = ::pread(m_fd, piece, wanted, static_cast<off_t>(offset) + chunk.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break; // cannot happen to a file only we write; what was read is all there is
            }
            chunk.append(piece, n);
            // A record larger than one piece leaves used at 0, and chunk keeps growing until the
            // record is whole.
            const std::size_t used =
                eachRecord(chunk.constData(), static_cast<std::size_t>(chunk.size()), take);
            offset += used;
            chunk.remove(0, static_cast<qsizetype>(used));
        }
    }
    // Memory lines come after the file's, as they were appended later.
    for (const QByteArray &line : m_memory) {
        take(line);
    }
}
