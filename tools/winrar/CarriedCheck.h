// The read-back of the entries an update carries over, done while the rest of the new archive is written:
// on a thread of its own, each carried entry is checked in the new file once its bytes are there (its local
// header, and its bytes held to the raw CRC that the old archive's check proved), a batch at a time; what is
// left at the end is checked on the read-back's thread too. The read-back at the end then only needs the new
// directory to describe each entry as it was checked. The writer never writes again below the end it
// reported (AtomicArchive::setOnInFile), so the bytes checked are the bytes installed.
#pragma once

#include "winrar/ZipDirectory.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace winrar {

class EntryChecker;

class CarriedCheck {
public:
    // fd: the new file; old: the old archive's directory, which outlives this.
    CarriedCheck(int fd, const ZipDirectory &old);
    ~CarriedCheck();
    CarriedCheck(const CarriedCheck &) = delete;
    CarriedCheck &operator=(const CarriedCheck &) = delete;

    // Entry newIndex of the new archive is old entry oldIndex, its local header at offset and its data ending
    // length bytes after it, its compressed bytes with the CRC-32 rawCrc. Called in the order of writing.
    void add(std::size_t newIndex, std::size_t oldIndex, std::uint64_t offset, std::uint64_t length,
             std::uint32_t rawCrc);
    // The new file holds its final bytes up to end.
    void written(std::uint64_t end);
    // Checks what is left against a file of size bytes, on this thread too, and waits for it.
    void finish(std::uint64_t size);

    // After finish(): where the data of entry newIndex ends, when it was carried over from old entry oldIndex
    // and found sound just as entry (read from the new directory) describes it.
    std::optional<std::uint64_t> vouchedEnd(std::size_t newIndex, std::size_t oldIndex,
                                            const DirectoryEntry &entry) const;

private:
    struct Job {
        std::size_t newIndex = 0;
        std::size_t oldIndex = 0;
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        std::uint32_t rawCrc = 0;
        std::uint64_t end = 0; // of its data, once found sound
    };

    void work();
    // With the lock held: takes the next jobs whose bytes are in the file into batch; false when none is.
    bool take(std::vector<Job> &batch, std::size_t &first);
    // Checks batch (taken at first) with the lock released, and stores what it found.
    void run(EntryChecker &checker, std::vector<Job> &batch, std::size_t first,
             std::unique_lock<std::mutex> &lock);
    DirectoryEntry expected(const Job &job) const;

    int m_fd;
    const ZipDirectory &m_old;
    std::vector<Job> m_pending; // added and not yet handed over: the writer's alone
    std::vector<Job> m_jobs;    // in the order of newIndex
    std::size_t m_next = 0;     // the first job not taken
    std::uint64_t m_written = 0;
    std::uint64_t m_woken = 0; // m_written when the thread was woken last
    bool m_finished = false;
    bool m_stop = false;
    unsigned m_busy = 0; // batches being checked
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::thread m_thread;
};

} // namespace winrar
