#include "robocopy/CopyProgress.h"

#include "common/JoinPath.h"
#include "robocopy/FileCompare.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace robo {

namespace {

std::uint64_t dealtWith(const Summary &summary, Row row)
{
    return summary.at(row, Copied) + summary.at(row, Skipped) + summary.at(row, Mismatch) +
           summary.at(row, Failed);
}

// Closes a listed folder however its walk is left.
struct DirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};

} // namespace

CopyProgress::CopyProgress(int fd, const Options &options, const Roots &roots, const Counters &counters)
    : m_options(options), m_roots(roots), m_counters(counters)
{
    if (fd < 0) {
        return;
    }
    m_survey = std::thread([this] { survey(); });
    m_reporter = std::make_unique<progress::Reporter>(fd, [this] {
        // Once the copy is through, its own counts are the exact totals.
        if (m_stop) {
            return record(m_counters.snapshot(), 0, 0, true);
        }
        return record(m_counters.snapshot(), m_files, m_bytes, m_surveyed);
    });
}

CopyProgress::~CopyProgress()
{
    m_stop = true; // the copy is through: the survey has nothing left to tell
    if (m_survey.joinable()) {
        m_survey.join();
    }
    m_reporter.reset(); // its last record
}

progress::Record CopyProgress::record(const Summary &summary, std::uint64_t files, std::uint64_t bytes,
                                      bool surveyed)
{
    progress::Record r;
    r.filesDone = dealtWith(summary, Files);
    r.bytesDone = dealtWith(summary, Bytes);
    // Files that appeared after the survey passed them still count: the total never falls below what is done.
    r.filesTotal = std::max({files, summary.at(Files, Total), r.filesDone});
    r.bytesTotal = std::max({bytes, summary.at(Bytes, Total), r.bytesDone});
    r.totalKnown = surveyed;
    return r;
}

void CopyProgress::survey()
{
    struct Folder {
        std::string path;
        int depth;
    };
    const int maxDepth = m_options.maxDepth();
    // depth as the copy counts it: the source is 1, and a folder's subfolders are walked below maxDepth
    std::vector<Folder> folders{{m_roots.source, 1}};
    while (!folders.empty() && !m_stop) {
        const Folder folder = std::move(folders.back());
        folders.pop_back();
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (folder.depth > 1 ? O_NOFOLLOW : 0);
        const int fd = open(folder.path.c_str(), flags);
        const std::unique_ptr<DIR, DirCloser> dir(fd >= 0 ? fdopendir(fd) : nullptr);
        if (!dir) {
            if (fd >= 0) {
                close(fd);
            }
            continue;
        }
        while (const dirent *entry = readdir(dir.get())) {
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") {
                continue;
            }
            struct stat st {};
            if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                const bool destination =
                    st.st_dev == m_roots.destinationDevice && st.st_ino == m_roots.destinationInode;
                const bool walked = !destination && !m_roots.excluded(entry->d_name, st);
                if (walked && (maxDepth == 0 || folder.depth < maxDepth)) {
                    folders.push_back({common::joinPath(folder.path, entry->d_name), folder.depth + 1});
                }
            } else if (matchesPatterns(name, m_options.patterns)) {
                ++m_files;
                m_bytes += S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
            }
        }
    }
    m_surveyed = !m_stop;
}

} // namespace robo
