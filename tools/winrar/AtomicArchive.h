// The archive file: reads come from the existing archive, writes go to a locked temporary file beside it
// ("<archive>.tmp"), which replaces the archive only when complete, read back and flushed to disk.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace winrar {

class AtomicArchive {
public:
    // Takes the temporary file: creates or reopens it, locks it (so a second run on the same archive is
    // refused and a file left by a killed run is taken over) and empties it. On failure error() holds the
    // errno and isOpen() is false.
    AtomicArchive(std::string path, const std::atomic<bool> *cancel);
    // Removes the temporary file unless it became the archive.
    ~AtomicArchive();
    AtomicArchive(const AtomicArchive &) = delete;
    AtomicArchive &operator=(const AtomicArchive &) = delete;

    // Called once, after the first write to the temporary file (UpdateOptions::onFirstWrite).
    void setOnFirstWrite(std::function<void()> hook) { m_onFirstWrite = std::move(hook); }

    bool isOpen() const { return m_tmpFd >= 0; }
    int error() const { return m_errno; }
    const std::string &path() const { return m_path; }

    // Opens the existing archive for reading; false with error() set when it exists but cannot be opened.
    // A missing archive is not an error (exists() is then false).
    bool openExisting();
    bool exists() const { return m_readFd >= 0; }
    // The existing archive, open for reading (-1 without one), and its size.
    int readFd() const { return m_readFd; }
    std::uint64_t size() const { return static_cast<std::uint64_t>(m_archiveStat.st_size); }
    // The files a walk must never select: the archive and the temporary file.
    std::vector<std::pair<dev_t, ino_t>> ownFiles() const;

    // Writing the new archive into the temporary file, from its start; writes are buffered. Each returns
    // false after a failure (writeError() says which) or a cancellation (writeError() EINTR).
    bool beginWrite();
    bool write(const void *data, std::size_t length);
    // Changes bytes written before (a local header whose sizes are known after its data).
    bool writeAt(std::uint64_t offset, const void *data, std::size_t length);
    // Appends length bytes of fd from offset, inside the kernel where it can (a reflink where the file system
    // can); a short file is a failure (EIO).
    bool copyFrom(int fd, std::uint64_t offset, std::uint64_t length);
    // Bytes written so far.
    std::uint64_t offset() const { return m_writeEnd; }
    // The file written, and a hook called with the count of bytes in it (the rest is buffered) each time it
    // grows; bytes in the file are never written again but for a local header that is patched.
    int writeFd() const { return m_tmpFd; }
    void setOnInFile(std::function<void(std::uint64_t)> hook) { m_onInFile = std::move(hook); }
    // An unnamed file in the archive's folder for data the writer sets aside (-1 with errno on failure).
    int openScratch() const;

    // Called with the complete temporary file (descriptor and size) before it is flushed and renamed; when it
    // returns false the commit fails and the archive stays as it was.
    void setReadBack(std::function<bool(int, std::uint64_t)> check) { m_readBack = std::move(check); }
    bool readBackRefused() const { return m_readBackRefused; }

    // Flush, read back, fsync, rename, fsync folder. False when the archive stays as it was.
    bool commit();
    // Drops what was written.
    void rollback();

    // errno of the first write, flush or rename failure (0: none).
    int writeError() const { return m_writeErrno; }
    // True after the new archive was renamed into place.
    bool committed() const { return m_committed; }
    // True when the folder could not be flushed after the rename (the archive is complete, its durability
    // unsure).
    bool folderSyncFailed() const { return m_folderSyncFailed; }

private:
    bool failWrite(int error);
    bool flushBuffer();
    void noteWritten();
    void noteInFile();
    bool writeAll(const char *data, std::size_t length, off_t offset);
    bool copyByReading(int fd, std::uint64_t offset, std::uint64_t length);

    std::string m_path;
    std::string m_tmpPath;
    std::string m_folder;
    const std::atomic<bool> *m_cancel;
    int m_tmpFd = -1;
    int m_readFd = -1;
    struct stat m_archiveStat {};
    struct stat m_tmpStat {};
    std::uint64_t m_writeEnd = 0;
    std::vector<char> m_buffer;
    std::uint64_t m_bufferStart = 0;
    std::uint64_t m_writebackStart = 0;
    int m_errno = 0;
    int m_writeErrno = 0;
    std::function<void()> m_onFirstWrite;
    std::function<void(std::uint64_t)> m_onInFile;
    std::function<bool(int, std::uint64_t)> m_readBack;
    bool m_readBackRefused = false;
    bool m_committed = false;
    bool m_folderSyncFailed = false;
};

} // namespace winrar
