// Compression of the files an update writes, ahead of the archive writer and on every core, all with
// libdeflate: small files are deflated whole, large ones in independent pieces, or as stored blocks where a
// piece does not compress (each piece but a file's last ends on a byte boundary without a final block, so the
// pieces join into one deflate stream). Results are handed out strictly in order, and the bytes held at any
// time stay under a fixed budget, whatever the file sizes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace winrar {

struct ArchiveProgress;

// Leaves the bytes a vector grows by uninitialised: the pipeline's buffers are filled by a read or a
// compressor at once, and zeroing them first cost as much as a copy of every file.
template <typename T> struct UninitialisedAllocator : std::allocator<T> {
    using value_type = T;
    UninitialisedAllocator() = default;
    template <typename U> UninitialisedAllocator(const UninitialisedAllocator<U> &) noexcept {}
    template <typename U> void construct(U *at) noexcept { ::new (static_cast<void *>(at)) U; }
    template <typename U, typename... Args> void construct(U *at, Args &&...args)
    {
        ::new (static_cast<void *>(at)) U(std::forward<Args>(args)...);
    }
};

using ByteBuffer = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

// One file to compress.
struct DeflateJob {
    std::string path;        // relative to the pipeline's folder, when it has one
    std::uint64_t size = 0;  // bytes to read (the size seen by the walk; a file that grew is cut there)
    std::int64_t mtime = 0;  // modification time seen by the walk, whole seconds
    std::uint32_t stamp = 0; // changeStamp seen by the walk
};

// The compressed form of one piece of a file.
struct DeflatePiece {
    ByteBuffer data;               // raw deflate data
    std::uint32_t crc = 0;         // CRC-32 of the input bytes
    std::uint64_t inputLength = 0; // input bytes (less than planned when the file shrank)
    int error = 0;                 // errno when the file could not be read
    // The file, once this piece was read, was no longer as the walk saw it (another size, time or change
    // stamp), so what was read of it may be neither its old state nor its new one.
    bool changed = false;
};

class DeflatePipeline {
public:
    // Starts threads workers (at least one) that work through the jobs in order. progress, when given, is
    // started with the jobs' totals and counts each piece taken. With a folder, the jobs' paths are opened
    // relative to it (opened once: the kernel then looks up no more than the names below it).
    DeflatePipeline(std::vector<DeflateJob> jobs, unsigned threads, std::size_t budgetBytes,
                    const std::atomic<bool> *cancel, ArchiveProgress *progress = nullptr,
                    const std::string &folder = {});
    // Stops and joins the workers; pieces not taken are dropped.
    ~DeflatePipeline();
    DeflatePipeline(const DeflatePipeline &) = delete;
    DeflatePipeline &operator=(const DeflatePipeline &) = delete;

    // Number of pieces job j is cut into.
    std::size_t pieceCount(std::size_t job) const;
    // Blocks until the next piece is ready and hands it over. Pieces must be taken in order: job by job,
    // piece by piece; a call out of order, or after cancellation, gives a piece with error set.
    std::unique_ptr<DeflatePiece> take(std::size_t job, std::size_t piece);

    // Files at or below this size are compressed whole; larger ones in pieces of kPieceSize.
    static constexpr std::uint64_t kWholeLimit = 4u << 20;
    static constexpr std::uint64_t kPieceSize = 1u << 20;
    // Small files go to a worker in batches of up to kBatchFiles and kBatchBytes, one hand-over for many.
    static constexpr std::size_t kBatchFiles = 32;
    static constexpr std::uint64_t kBatchBytes = 128u << 10;

private:
    struct Task {
        std::size_t job;
        std::uint64_t offset;
        std::uint64_t length;
        bool whole;
        bool last;
    };

    struct Worker;

    void work();
    std::size_t claimBatch();
    std::unique_ptr<DeflatePiece> run(const Task &task, Worker &worker);
    long long readAt(const Task &task, std::uint8_t *buffer, bool &changed);
    std::size_t cost(const Task &task) const;

    std::vector<DeflateJob> m_jobs;
    std::vector<Task> m_tasks;
    std::vector<std::size_t> m_firstTask; // per job
    std::vector<std::unique_ptr<DeflatePiece>> m_results;
    std::size_t m_budget;
    const std::atomic<bool> *m_cancel;
    ArchiveProgress *m_progress;
    int m_folderFd = -1;
    int m_folderError = 0;

    std::mutex m_mutex;
    std::condition_variable m_ready; // a result is in (the taker waits)
    std::condition_variable m_room;  // the budget has room again, or the end (workers wait)
    std::size_t m_nextTask = 0;
    std::size_t m_nextTaken = 0;
    std::size_t m_held = 0;
    unsigned m_workersWaiting = 0;
    bool m_takerWaiting = false;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

} // namespace winrar
