#include "winrar/ArchiveCheck.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace winrar {
namespace {

// Entries held at once by a check in order.
constexpr std::size_t kBatch = 1 << 16;
// A worker takes entries in runs that lie side by side in most archives, at most this many or this many
// packed bytes, and reads the small ones of a run in a few large reads.
constexpr std::size_t kRunEntries = 64;
constexpr std::uint64_t kRunBytes = 256 * 1024;
// In a run of entries of at most this many packed bytes each, the check of places reads the whole run at
// once.
constexpr std::uint64_t kTinyEntry = 4096;

// What the workers find: where each entry's data ends, its raw CRC, and the few entries with a fault.
struct Findings {
    std::vector<std::uint64_t> ends;
    std::vector<std::uint64_t> rawCrcs;
    std::vector<DamagedEntry> faults;
    std::mutex mutex;
};

CheckDepth depthOf(const CheckOptions &options, std::size_t index)
{
    if (!options.only.empty() && (index >= options.only.size() || !options.only[index])) {
        return CheckDepth::Place;
    }
    const bool anyway = options.decompressAnyway && options.decompressAnyway(index);
    return options.trustRawCrc && !anyway ? CheckDepth::Raw : CheckDepth::Full;
}

// Where each run of entries starts, and the end of the last.
std::vector<std::size_t> cutIntoRuns(const ZipDirectory &directory)
{
    std::vector<std::size_t> starts{0};
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < directory.entries.size(); ++i) {
        if (i - starts.back() == kRunEntries || bytes >= kRunBytes) {
            starts.push_back(i);
            bytes = 0;
        }
        bytes += directory.entries[i].compressedSize;
    }
    starts.push_back(directory.entries.size());
    return starts;
}

// Checks one entry of directory and notes what it finds.
void checkOne(EntryChecker &checker, int fd, const ZipDirectory &directory, std::size_t first,
              std::size_t index, const CheckOptions &options, Findings &findings)
{
    const std::size_t whole = first + index;
    const DirectoryEntry &entry = directory.entries[index];
    if (const auto end = options.checkedBefore ? options.checkedBefore(whole, entry) : std::nullopt;
        end && *end <= directory.start) {
        findings.ends[index] = *end;
        return;
    }
    const CheckDepth depth = depthOf(options, whole);
    EntryVerdict verdict = checker.check(fd, entry, directory.nameOf(index), directory.start, depth);
    if (verdict.fault == EntryFault::None && depth != CheckDepth::Place && options.rawMustMatch &&
        entry.hasRawCrc && (!verdict.rawMeasured || verdict.rawCrc != entry.rawCrc)) {
        verdict.fault = EntryFault::Crc;
    }
    findings.ends[index] = verdict.end;
    if (verdict.fault == EntryFault::None && verdict.rawMeasured) {
        findings.rawCrcs[index] = kRawProven | verdict.rawCrc;
    }
    if (verdict.fault != EntryFault::None) {
        const std::lock_guard lock(findings.mutex);
        findings.faults.push_back({whole, verdict.fault, verdict.error});
    }
}

// Checks runs of entries of directory (a batch whose first entry has the index first in the whole directory)
// until none is left; findings.ends by the batch's index, faults by the whole directory's.
void checkShare(int fd, const ZipDirectory &directory, std::size_t first, const CheckOptions &options,
                const std::vector<std::size_t> &runs, std::atomic<std::size_t> &next, Findings &findings)
{
    EntryChecker checker(kRunBytes);
    while (true) {
        const std::size_t run = next.fetch_add(1);
        if (run + 1 >= runs.size()) {
            return;
        }
        // the next run is another thread's: its bytes are not read here
        const std::size_t last = runs[run + 1];
        const auto tiny = [&](const DirectoryEntry &entry) {
            return entry.compressedSize <= kTinyEntry;
        };
        checker.readAheadUpTo(
            last < directory.entries.size() ? directory.entries[last].localOffset : directory.start,
            std::all_of(directory.entries.begin() + static_cast<std::ptrdiff_t>(runs[run]),
                        directory.entries.begin() + static_cast<std::ptrdiff_t>(last), tiny));
        for (std::size_t index = runs[run]; index < last; ++index) {
            if (options.cancel != nullptr && options.cancel->load()) {
                return;
            }
            checkOne(checker, fd, directory, first, index, options, findings);
        }
    }
}

// True when two entries' places (local header to end of data) share a byte.
bool overlaps(const ZipDirectory &directory, const std::vector<std::uint64_t> &ends)
{
    std::vector<std::size_t> placed;
    placed.reserve(ends.size());
    for (std::size_t i = 0; i < ends.size(); ++i) {
        if (ends[i] != 0) {
            placed.push_back(i);
        }
    }
    const auto start = [&](std::size_t i) {
        return directory.entries[i].localOffset;
    };
    std::sort(placed.begin(), placed.end(), [&](std::size_t a, std::size_t b) {
        return start(a) < start(b) || (start(a) == start(b) && ends[a] < ends[b]);
    });
    for (std::size_t i = 1; i < placed.size(); ++i) {
        if (start(placed[i]) < ends[placed[i - 1]]) {
            return true;
        }
    }
    return false;
}

// Checks every entry of directory on every core.
void checkEntries(int fd, const ZipDirectory &directory, std::size_t first, const CheckOptions &options,
                  Findings &findings)
{
    const std::size_t count = directory.entries.size();
    findings.ends.assign(count, 0);
    findings.rawCrcs.assign(count, 0);
    unsigned threads = options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
    threads = static_cast<unsigned>(std::clamp<std::size_t>(std::min<std::size_t>(threads, count), 1, 8));
    const std::vector<std::size_t> runs = cutIntoRuns(directory);
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned i = 1; i < threads; ++i) {
        workers.emplace_back(checkShare, fd, std::cref(directory), first, std::cref(options), std::cref(runs),
                             std::ref(next), std::ref(findings));
    }
    checkShare(fd, directory, first, options, runs, next, findings);
    for (std::thread &worker : workers) {
        worker.join();
    }
}

void sortFaults(Findings &findings, ArchiveReport &report)
{
    std::sort(findings.faults.begin(), findings.faults.end(),
              [](const DamagedEntry &a, const DamagedEntry &b) { return a.index < b.index; });
    for (const DamagedEntry &fault : findings.faults) {
        if (fault.fault == EntryFault::Unchecked) {
            report.unchecked.push_back(fault.index);
        } else {
            report.damaged.push_back(fault);
        }
    }
}

} // namespace

std::string ArchiveReport::directoryProblem() const
{
    if (!directory.ok) {
        return directory.problem;
    }
    return overlapping ? "Einträge überlappen sich" : "";
}

ArchiveReport checkArchive(int fd, std::uint64_t size, const CheckOptions &options)
{
    ZipDirectory directory = readDirectory(fd, size);
    if (!directory.ok) {
        ArchiveReport report;
        report.directory = std::move(directory);
        return report;
    }
    ArchiveReport report = checkDirectory(fd, directory, options);
    report.directory = std::move(directory);
    return report;
}

ArchiveReport checkDirectory(int fd, const ZipDirectory &directory, const CheckOptions &options)
{
    ArchiveReport report;
    report.directory.ok = true;
    report.directory.start = directory.start;
    report.count = directory.entries.size();
    Findings findings;
    checkEntries(fd, directory, 0, options, findings);
    report.cancelled = options.cancel != nullptr && options.cancel->load();
    report.overlapping = overlaps(directory, findings.ends);
    sortFaults(findings, report);
    report.ends = std::move(findings.ends);
    report.rawCrcs = std::move(findings.rawCrcs);
    return report;
}

ArchiveReport checkArchiveInOrder(int fd, std::uint64_t size, const CheckOptions &options,
                                  const std::function<bool(std::size_t, const ZipDirectory &)> &onBatch)
{
    ArchiveReport report;
    DirectoryBatches batches(fd, size);
    if (!batches.ok()) {
        report.directory = batches.failure();
        return report;
    }
    report.count = static_cast<std::size_t>(batches.count());
    ZipDirectory batch;
    Findings findings;
    std::size_t first = 0;
    std::uint64_t lastEnd = 0;
    while (batches.next(batch, kBatch)) {
        if (!onBatch(first, batch)) {
            break;
        }
        checkEntries(fd, batch, first, options, findings);
        for (std::size_t i = 0; i < batch.entries.size(); ++i) {
            // in the directory's order, each entry after the one before
            if (findings.ends[i] != 0) {
                report.overlapping = report.overlapping || batch.entries[i].localOffset < lastEnd;
                lastEnd = findings.ends[i];
            }
        }
        first += batch.entries.size();
        if (options.cancel != nullptr && options.cancel->load()) {
            break;
        }
    }
    report.directory = batches.ok() ? std::move(batch) : batches.failure();
    report.directory.ok = batches.ok();
    report.directory.entries.clear();
    report.directory.names.clear();
    report.cancelled = options.cancel != nullptr && options.cancel->load();
    sortFaults(findings, report);
    return report;
}

ArchiveReport checkArchiveFile(const std::string &path, const CheckOptions &options, int &error)
{
    error = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = fd < 0 ? errno : (S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        if (fd >= 0) {
            close(fd);
        }
        return {};
    }
    ArchiveReport report = checkArchive(fd, static_cast<std::uint64_t>(st.st_size), options);
    close(fd);
    return report;
}

} // namespace winrar
