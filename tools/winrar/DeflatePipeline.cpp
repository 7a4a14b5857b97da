#include "winrar/DeflatePipeline.h"

#include "winrar/ArchiveProgress.h"
#include "winrar/ChangeStamp.h"
#include "winrar/CompressibilityGuess.h"
#include "winrar/DeflateBlocks.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

namespace winrar {
namespace {

constexpr int kLevel = 6;

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// Reads up to length bytes at offset of fd; returns the count (short at end of file) or -1 with errno set.
long long readFrom(int fd, std::uint64_t offset, std::uint8_t *buffer, std::uint64_t length)
{
    std::uint64_t done = 0;
    while (done < length) {
        const ssize_t got = pread(fd, buffer + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::uint64_t>(got);
    }
    return static_cast<long long>(done);
}

// One piece of a large file as a deflate stream that ends on a byte boundary, or with the final block for the
// last piece: libdeflate closes every stream with a final block, which openFinalBlock turns into one that the
// next piece may follow. Pieces share no dictionary, so each decodes to exactly the bytes it was made from,
// even when the file changes between the reads of two pieces.
bool deflatePiece(libdeflate_compressor *compressor, const std::uint8_t *input, std::size_t length, bool last,
                  ByteBuffer &out)
{
    out.resize(libdeflate_deflate_compress_bound(compressor, length) + kOpenFinalBlockRoom);
    std::size_t size =
        libdeflate_deflate_compress(compressor, input, length, out.data(), out.size() - kOpenFinalBlockRoom);
    if (size != 0 && !last) {
        size = openFinalBlockInPlace(out.data(), size);
    }
    out.resize(size);
    return size != 0;
}

// Whether a piece is worth deflating: a fast trial on its start. Already compressed data (photos, videos,
// archives) is stored, which deflate would reach only after a slow search for matches that are not there.
bool looksCompressible(libdeflate_compressor *probe, const std::uint8_t *input, std::size_t length,
                       std::size_t maxSample = 64 * 1024)
{
    const std::size_t sample = std::min(length, maxSample);
    ByteBuffer out(sample);
    // libdeflate gives 0 when the result does not fit: less than 3% saved counts as incompressible.
    return libdeflate_deflate_compress(probe, input, sample, out.data(), sample - sample / 32) != 0;
}

// The same for a whole file: below 64 KiB the quick guess, about 2% of a small text file's deflate, where the
// trial would cost half of it; above it a shorter trial, a few percent of a 64 KiB file's deflate.
bool wholeLooksCompressible(libdeflate_compressor *probe, const std::uint8_t *input, std::size_t length)
{
    constexpr std::size_t kTrialFrom = 64 * 1024;
    constexpr std::size_t kSample = 16 * 1024;
    return length < kTrialFrom ? !looksIncompressible(input, length)
                               : looksCompressible(probe, input, length, kSample);
}

// The piece as stored deflate blocks (at most 65,535 bytes each). The previous piece ended on a byte
// boundary, so each block header fills one byte of its own.
void storePiece(const std::uint8_t *input, std::size_t length, bool last, ByteBuffer &out)
{
    out.clear();
    out.reserve(length + (length / 65535 + 1) * 5);
    std::size_t done = 0;
    do {
        const std::size_t n = std::min<std::size_t>(65535, length - done);
        const bool isFinal = last && done + n == length;
        out.push_back(isFinal ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(n & 0xff));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.push_back(static_cast<std::uint8_t>(~n & 0xff));
        out.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xff));
        out.insert(out.end(), input + done, input + done + n);
        done += n;
    } while (done < length);
}

} // namespace

// What each worker keeps from task to task.
struct DeflatePipeline::Worker {
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(kLevel);
    libdeflate_compressor *probe = libdeflate_alloc_compressor(1);
    ByteBuffer input;
    std::vector<std::unique_ptr<DeflatePiece>> batch;

    Worker() = default;
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;
    ~Worker()
    {
        libdeflate_free_compressor(probe);
        libdeflate_free_compressor(compressor);
    }
};

DeflatePipeline::DeflatePipeline(std::vector<DeflateJob> jobs, unsigned threads, std::size_t budgetBytes,
                                 const std::atomic<bool> *cancel, ArchiveProgress *progress,
                                 const std::string &folder)
    : m_jobs(std::move(jobs)), m_budget(budgetBytes), m_cancel(cancel), m_progress(progress)
{
    if (folder.empty()) {
        m_folderFd = AT_FDCWD;
    } else if (m_folderFd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); m_folderFd < 0) {
        m_folderError = errno; // every read fails with it
    }
    if (m_progress != nullptr) {
        std::uint64_t bytes = 0;
        for (const DeflateJob &job : m_jobs) {
            bytes += job.size;
        }
        m_progress->start(m_jobs.size(), bytes);
    }
    for (std::size_t j = 0; j < m_jobs.size(); ++j) {
        m_firstTask.push_back(m_tasks.size());
        const std::uint64_t size = m_jobs[j].size;
        if (size <= kWholeLimit) {
            m_tasks.push_back({j, 0, size, true, true});
            continue;
        }
        for (std::uint64_t offset = 0; offset < size; offset += kPieceSize) {
            const std::uint64_t length = std::min(kPieceSize, size - offset);
            m_tasks.push_back({j, offset, length, false, offset + length == size});
        }
    }
    m_firstTask.push_back(m_tasks.size());
    m_results.resize(m_tasks.size());
    for (unsigned i = 0; i < std::max(1u, threads); ++i) {
        m_workers.emplace_back(&DeflatePipeline::work, this);
    }
}

DeflatePipeline::~DeflatePipeline()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_room.notify_all();
    for (std::thread &worker : m_workers) {
        worker.join();
    }
    if (m_folderFd >= 0) {
        close(m_folderFd);
    }
}

std::size_t DeflatePipeline::pieceCount(std::size_t job) const
{
    return m_firstTask[job + 1] - m_firstTask[job];
}

std::size_t DeflatePipeline::cost(const Task &task) const
{
    return static_cast<std::size_t>(task.length) * 2 + 4096;
}

// Takes the next task, and the small whole files after it up to a batch, as far as the budget allows; returns
// the end of the tasks taken. Called with the lock held.
std::size_t DeflatePipeline::claimBatch()
{
    std::size_t end = m_nextTask;
    std::uint64_t bytes = 0;
    do {
        bytes += m_tasks[end].length;
        m_held += cost(m_tasks[end]);
        ++end;
    } while (end < m_tasks.size() && end - m_nextTask < kBatchFiles && m_tasks[end].whole &&
             bytes + m_tasks[end].length <= kBatchBytes && m_held + cost(m_tasks[end]) <= m_budget);
    const std::size_t first = m_nextTask;
    m_nextTask = end;
    return end - first;
}

void DeflatePipeline::work()
{
    Worker worker;
    std::unique_lock lock(m_mutex);
    while (true) {
        // A task is started when it fits the budget, or when nothing else is held (a task larger than the
        // budget).
        const auto startable = [this] {
            return m_stopping || m_nextTask >= m_tasks.size() || m_held == 0 ||
                   m_held + cost(m_tasks[m_nextTask]) <= m_budget;
        };
        if (!startable()) {
            ++m_workersWaiting;
            m_room.wait(lock, startable);
            --m_workersWaiting;
        }
        if (m_stopping || m_nextTask >= m_tasks.size()) {
            break;
        }
        const std::size_t first = m_nextTask;
        const std::size_t count = claimBatch();
        lock.unlock();
        worker.batch.clear();
        for (std::size_t i = first; i < first + count; ++i) {
            worker.batch.push_back(run(m_tasks[i], worker));
        }
        // The input buffer is kept for the next files up to a piece's size (a fresh one costs a page fault
        // for every 4 KiB); one for a larger whole file is given back, so that what is held beside the budget
        // stays small.
        if (worker.input.capacity() > kPieceSize) {
            ByteBuffer().swap(worker.input);
        }
        lock.lock();
        std::move(worker.batch.begin(), worker.batch.end(),
                  m_results.begin() + static_cast<std::ptrdiff_t>(first));
        if (m_takerWaiting) {
            m_ready.notify_one();
        }
    }
}

long long DeflatePipeline::readAt(const Task &task, std::uint8_t *buffer, bool &changed)
{
    if (m_folderError != 0) {
        errno = m_folderError;
        return -1;
    }
    const char *path = m_jobs[task.job].path.c_str();
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    // Reading for a backup leaves the access time alone where the file's owner may ask for that.
    Fd file{openat(m_folderFd, path, kFlags | O_NOATIME)};
    if (file.fd < 0 && errno == EPERM) {
        file.fd = openat(m_folderFd, path, kFlags);
    }
    if (file.fd < 0) {
        return -1;
    }
    if (!task.whole && task.offset == 0) {
        posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    const long long got = readFrom(file.fd, task.offset, buffer, task.length);
    struct stat now {};
    const DeflateJob &job = m_jobs[task.job];
    // After every piece, not only the last: the other thread may read an earlier piece later.
    changed = got >= 0 && fstat(file.fd, &now) == 0 &&
              (static_cast<std::uint64_t>(now.st_size) != job.size || now.st_mtim.tv_sec != job.mtime ||
               changeStamp(now) != job.stamp);
    return got;
}

std::unique_ptr<DeflatePiece> DeflatePipeline::run(const Task &task, Worker &worker)
{
    auto piece = std::make_unique<DeflatePiece>();
    if (worker.compressor == nullptr || worker.probe == nullptr) {
        piece->error = ENOMEM;
        return piece;
    }
    if (m_cancel != nullptr && m_cancel->load()) {
        piece->error = EINTR;
        return piece;
    }
    ByteBuffer &input = worker.input;
    input.resize(static_cast<std::size_t>(task.length));
    const long long got = readAt(task, input.data(), piece->changed);
    if (got < 0) {
        piece->error = errno != 0 ? errno : EIO;
        return piece;
    }
    const auto length = static_cast<std::size_t>(got);
    piece->inputLength = length;
    piece->crc = static_cast<std::uint32_t>(libdeflate_crc32(0, input.data(), length));
    if (task.whole && !wholeLooksCompressible(worker.probe, input.data(), length)) {
        storePiece(input.data(), length, true, piece->data);
    } else if (task.whole) {
        piece->data.resize(libdeflate_deflate_compress_bound(worker.compressor, length));
        const std::size_t size = libdeflate_deflate_compress(worker.compressor, input.data(), length,
                                                             piece->data.data(), piece->data.size());
        piece->data.resize(size);
        if (size == 0) {
            piece->error = ENOMEM;
        }
    } else if (!looksCompressible(worker.probe, input.data(), length) ||
               !deflatePiece(worker.compressor, input.data(), length, task.last, piece->data)) {
        // A stream that would not walk is stored too: storing is always sound.
        storePiece(input.data(), length, task.last, piece->data);
    }
    return piece;
}

std::unique_ptr<DeflatePiece> DeflatePipeline::take(std::size_t job, std::size_t piece)
{
    const std::size_t index = m_firstTask[job] + piece;
    std::unique_lock lock(m_mutex);
    if (index != m_nextTaken || index >= m_tasks.size()) {
        auto failed = std::make_unique<DeflatePiece>();
        failed->error = EINVAL;
        return failed;
    }
    if (m_results[index] == nullptr) {
        m_takerWaiting = true;
        m_ready.wait(lock, [&] { return m_results[index] != nullptr; });
        m_takerWaiting = false;
    }
    std::unique_ptr<DeflatePiece> result = std::move(m_results[index]);
    if (m_progress != nullptr) {
        m_progress->bytesDone += m_tasks[index].length;
        m_progress->filesDone += m_tasks[index].last ? 1 : 0;
    }
    ++m_nextTaken;
    m_held -= cost(m_tasks[index]);
    if (m_workersWaiting > 0) {
        m_room.notify_all();
    }
    return result;
}

} // namespace winrar
