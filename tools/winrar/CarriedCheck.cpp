#include "winrar/CarriedCheck.h"

#include "winrar/EntryCheck.h"

#include <algorithm>
#include <system_error>

namespace winrar {
namespace {

constexpr std::size_t kBatch = 64;           // jobs taken at once
constexpr std::uint64_t kWakeStep = 1 << 20; // bytes written before the thread is woken again

} // namespace

CarriedCheck::CarriedCheck(int fd, const ZipDirectory &old) : m_fd(fd), m_old(old)
{
    try {
        m_thread = std::thread([this] { work(); });
    } catch (const std::system_error &) {
        // without a thread of its own, finish() checks every entry on its caller's
    }
}

CarriedCheck::~CarriedCheck()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CarriedCheck::add(std::size_t newIndex, std::size_t oldIndex, std::uint64_t offset, std::uint64_t length,
                       std::uint32_t rawCrc)
{
    m_pending.push_back({newIndex, oldIndex, offset, length, rawCrc, 0});
}

void CarriedCheck::written(std::uint64_t end)
{
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.insert(m_jobs.end(), m_pending.begin(), m_pending.end());
        m_written = std::max(m_written, end);
        // woken for a few entries at a time, the thread would cost more in switches than it saves
        wake = m_written >= m_woken + kWakeStep;
        m_woken = wake ? m_written : m_woken;
    }
    m_pending.clear();
    if (wake) {
        m_wake.notify_one();
    }
}

void CarriedCheck::finish(std::uint64_t size)
{
    EntryChecker checker;
    std::vector<Job> batch;
    std::unique_lock lock(m_mutex);
    m_jobs.insert(m_jobs.end(), m_pending.begin(), m_pending.end());
    m_pending.clear();
    m_written = size;
    m_finished = true;
    m_wake.notify_one();
    std::size_t first = 0;
    while (take(batch, first)) {
        run(checker, batch, first, lock);
    }
    m_done.wait(lock, [this] { return m_busy == 0; });
}

bool CarriedCheck::take(std::vector<Job> &batch, std::size_t &first)
{
    batch.clear();
    first = m_next;
    while (m_next < m_jobs.size() && batch.size() < kBatch &&
           (m_finished || m_jobs[m_next].offset + m_jobs[m_next].length <= m_written)) {
        batch.push_back(m_jobs[m_next++]);
    }
    return !batch.empty();
}

void CarriedCheck::run(EntryChecker &checker, std::vector<Job> &batch, std::size_t first,
                       std::unique_lock<std::mutex> &lock)
{
    const std::uint64_t limit = m_written;
    ++m_busy;
    lock.unlock();
    for (Job &job : batch) {
        const EntryVerdict verdict =
            checker.check(m_fd, expected(job), m_old.nameOf(job.oldIndex), limit, CheckDepth::Raw);
        const bool sound =
            verdict.fault == EntryFault::None && verdict.rawMeasured && verdict.rawCrc == job.rawCrc;
        job.end = sound ? verdict.end : 0;
    }
    lock.lock();
    for (std::size_t i = 0; i < batch.size(); ++i) {
        m_jobs[first + i].end = batch[i].end;
    }
    --m_busy;
    m_done.notify_all();
}

DirectoryEntry CarriedCheck::expected(const Job &job) const
{
    DirectoryEntry entry = m_old.entries[job.oldIndex];
    entry.localOffset = job.offset;
    entry.hasRawCrc = true;
    entry.rawCrc = job.rawCrc;
    return entry;
}

void CarriedCheck::work()
{
    EntryChecker checker;
    std::vector<Job> batch;
    std::unique_lock lock(m_mutex);
    while (true) {
        std::size_t first = 0;
        m_wake.wait(lock, [&] { return m_stop || take(batch, first); });
        if (m_stop) {
            return;
        }
        run(checker, batch, first, lock);
    }
}

std::optional<std::uint64_t> CarriedCheck::vouchedEnd(std::size_t newIndex, std::size_t oldIndex,
                                                      const DirectoryEntry &entry) const
{
    const std::lock_guard lock(m_mutex);
    const auto job = std::lower_bound(m_jobs.begin(), m_jobs.end(), newIndex,
                                      [](const Job &j, std::size_t index) { return j.newIndex < index; });
    if (job == m_jobs.end() || job->newIndex != newIndex || job->oldIndex != oldIndex || job->end == 0) {
        return std::nullopt;
    }
    // the name is held to the old one by the read-back and the check of the local header
    const DirectoryEntry checked = expected(*job);
    const bool same = entry.versionNeeded == checked.versionNeeded && entry.flags == checked.flags &&
                      entry.method == checked.method && entry.nameLength == checked.nameLength &&
                      entry.dosTime == checked.dosTime && entry.crc == checked.crc &&
                      entry.compressedSize == checked.compressedSize && entry.size == checked.size &&
                      entry.localOffset == checked.localOffset && entry.hasRawCrc &&
                      entry.rawCrc == checked.rawCrc;
    return same ? std::optional<std::uint64_t>(job->end) : std::nullopt;
}

} // namespace winrar
