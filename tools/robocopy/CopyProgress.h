// What robocopy reports on the progress channel (common/ProgressChannel.h) while it copies: the files and
// bytes that the summary counts as dealt with (copied, skipped, mismatched or failed), of the totals that a
// survey of the source finds beside the copy. The survey walks by the copy's rules (depth, name patterns, no
// links followed, not into the destination nor a /XD folder) and only counts; until it is through, the totals
// are marked growing.
#pragma once

#include "common/ProgressChannel.h"
#include "robocopy/CopyRun.h"

#include <atomic>
#include <memory>
#include <thread>

namespace robo {

class CopyProgress {
public:
    // Reports to fd until destroyed, when the copy is through (a last record then, with the copy's own
    // counts as totals); does nothing when fd is -1. The arguments must outlive this object.
    CopyProgress(int fd, const Options &options, const Roots &roots, const Counters &counters);
    ~CopyProgress();
    CopyProgress(const CopyProgress &) = delete;
    CopyProgress &operator=(const CopyProgress &) = delete;

    // The record for these counts and survey totals.
    static progress::Record record(const Summary &summary, std::uint64_t files, std::uint64_t bytes,
                                   bool surveyed);

private:
    void survey();

    const Options &m_options;
    const Roots &m_roots;
    const Counters &m_counters;
    std::atomic<std::uint64_t> m_files{0};
    std::atomic<std::uint64_t> m_bytes{0};
    std::atomic<bool> m_surveyed{false};
    std::atomic<bool> m_stop{false};
    std::thread m_survey;
    std::unique_ptr<progress::Reporter> m_reporter;
};

} // namespace robo
