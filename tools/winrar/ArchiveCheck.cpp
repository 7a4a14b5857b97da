#include "winrar/ArchiveCheck.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace winrar {
namespace {

void checkShare(int fd, const ZipDirectory &directory, const CheckOptions &options,
                std::atomic<std::size_t> &next, std::vector<EntryVerdict> &verdicts)
{
    EntryChecker checker;
    while (true) {
        if (options.cancel != nullptr && options.cancel->load()) {
            return;
        }
        const std::size_t index = next.fetch_add(1);
        if (index >= directory.entries.size()) {
            return;
        }
        const bool headerOnly =
            !options.only.empty() && (index >= options.only.size() || !options.only[index]);
        verdicts[index] = checker.check(fd, directory.entries[index], directory.start, headerOnly);
    }
}

// True when two entries' places (local header to end of data) share a byte.
bool overlaps(const ZipDirectory &directory, const std::vector<EntryVerdict> &verdicts)
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> places;
    places.reserve(verdicts.size());
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        if (verdicts[i].end != 0) {
            places.emplace_back(directory.entries[i].localOffset, verdicts[i].end);
        }
    }
    std::sort(places.begin(), places.end());
    for (std::size_t i = 1; i < places.size(); ++i) {
        if (places[i].first < places[i - 1].second) {
            return true;
        }
    }
    return false;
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
    ArchiveReport report;
    report.directory = readDirectory(fd, size);
    if (!report.directory.ok) {
        return report;
    }
    const std::size_t count = report.directory.entries.size();
    std::vector<EntryVerdict> verdicts(count);
    unsigned threads = options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
    threads = static_cast<unsigned>(std::clamp<std::size_t>(std::min<std::size_t>(threads, count), 1, 8));
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned i = 1; i < threads; ++i) {
        workers.emplace_back(checkShare, fd, std::cref(report.directory), std::cref(options), std::ref(next),
                             std::ref(verdicts));
    }
    checkShare(fd, report.directory, options, next, verdicts);
    for (std::thread &worker : workers) {
        worker.join();
    }
    report.cancelled = options.cancel != nullptr && options.cancel->load();
    report.overlapping = overlaps(report.directory, verdicts);
    for (std::size_t i = 0; i < count; ++i) {
        if (verdicts[i].fault == EntryFault::Unchecked) {
            report.unchecked.push_back(i);
        } else if (verdicts[i].fault != EntryFault::None) {
            report.damaged.push_back({i, verdicts[i].fault, verdicts[i].error});
        }
    }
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
