#include "winrar/CarriedCheck.h"

#include "winrar/EntryCheck.h"

#include <algorithm>
#include <system_error>

namespace winrar {

CarriedCheck::CarriedCheck(int fd, const ZipDirectory &old) : m_fd(fd), m_old(old)
{
    try {
        m_thread = std::thread([this] { work(); });
    } catch (const std::system_error &) {
        // without a thread nothing is vouched for: the read-back at the end checks every entry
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
    const std::lock_guard lock(m_mutex);
    m_jobs.push_back({newIndex, oldIndex, offset, length, rawCrc, 0});
}

void CarriedCheck::written(std::uint64_t end)
{
    {
        const std::lock_guard lock(m_mutex);
        m_written = std::max(m_written, end);
    }
    m_wake.notify_one();
}

void CarriedCheck::finish(std::uint64_t size)
{
    std::unique_lock lock(m_mutex);
    m_written = size;
    m_finished = true;
    m_wake.notify_one();
    if (m_thread.joinable()) {
        m_done.wait(lock, [this] { return m_next == m_jobs.size() && !m_busy; });
    }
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
    std::unique_lock lock(m_mutex);
    while (true) {
        const auto ready = [this] {
            return m_next < m_jobs.size() &&
                   (m_finished || m_jobs[m_next].offset + m_jobs[m_next].length <= m_written);
        };
        m_done.notify_all();
        m_wake.wait(lock, [&] { return m_stop || ready(); });
        if (m_stop) {
            return;
        }
        const std::size_t at = m_next++;
        const Job job = m_jobs[at];
        const std::uint64_t limit = m_written;
        m_busy = true;
        lock.unlock();
        const DirectoryEntry entry = expected(job);
        const EntryVerdict verdict =
            checker.check(m_fd, entry, m_old.nameOf(job.oldIndex), limit, CheckDepth::Raw);
        const bool sound =
            verdict.fault == EntryFault::None && verdict.rawMeasured && verdict.rawCrc == job.rawCrc;
        lock.lock();
        m_jobs[at].end = sound ? verdict.end : 0;
        m_busy = false;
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
