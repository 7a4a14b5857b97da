// The archive file as libzip sees it: reads come from the existing archive, writes go to a locked temporary
// file beside it ("<archive>.tmp"), which replaces the archive only when complete and flushed to disk.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>
#include <zip.h>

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

    // A libzip source over this object (the object must outlive it). Commit = flush, fsync, rename, fsync
    // folder.
    zip_source_t *makeSource(zip_error_t *error);

    // Called with the complete temporary file (descriptor and size) before it is flushed and renamed; when it
    // returns false the commit fails (ZIP_ER_CRC) and the archive stays as it was.
    void setReadBack(std::function<bool(int, std::uint64_t)> check) { m_readBack = std::move(check); }
    bool readBackRefused() const { return m_readBackRefused; }

    // errno of the first write, flush or rename failure seen by libzip's writing (0: none).
    int writeError() const { return m_writeErrno; }
    // True after the new archive was renamed into place.
    bool committed() const { return m_committed; }
    // True when the folder could not be flushed after the rename (the archive is complete, its durability
    // unsure).
    bool folderSyncFailed() const { return m_folderSyncFailed; }

private:
    static zip_int64_t callback(void *self, void *data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t handle(void *data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t fail(int zipError, int systemError);
    zip_int64_t beginWrite(zip_uint64_t keep);
    zip_int64_t write(const void *data, zip_uint64_t length);
    zip_int64_t seekWrite(void *data, zip_uint64_t length);
    zip_int64_t commit();
    void rollback();
    bool flushBuffer();
    bool writeAll(const char *data, std::size_t length, off_t offset);

    std::string m_path;
    std::string m_tmpPath;
    std::string m_folder;
    const std::atomic<bool> *m_cancel;
    int m_tmpFd = -1;
    int m_readFd = -1;
    struct stat m_archiveStat {};
    struct stat m_tmpStat {};
    zip_uint64_t m_readOffset = 0;
    zip_uint64_t m_writeOffset = 0;
    zip_uint64_t m_writeEnd = 0;
    std::vector<char> m_buffer;
    zip_uint64_t m_bufferStart = 0;
    zip_uint64_t m_writebackStart = 0;
    zip_error_t m_zipError{};
    int m_errno = 0;
    int m_writeErrno = 0;
    std::function<void()> m_onFirstWrite;
    std::function<bool(int, std::uint64_t)> m_readBack;
    bool m_readBackRefused = false;
    bool m_committed = false;
    bool m_folderSyncFailed = false;
};

} // namespace winrar
