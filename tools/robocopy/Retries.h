// How the walk tries a failed step again (/R:n more times, /W:n seconds apart). Every failure is logged with
// its reason; a source that has vanished, a failure that was reported already and one that no wait can mend
// (the target cannot hold a link, a name not allowed there) end the step at once.
#pragma once

#include "robocopy/FileCopier.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace robo {

struct CopyRun;

enum class Outcome {
    Done,
    Vanished, // the source is gone since it was listed: nothing to do, and no failure
    Failed,   // tries used up, or a failure that retrying cannot help
};

class Retries {
public:
    explicit Retries(const CopyRun &run) : m_run(run) {}

    // Runs `step` until it succeeds or its tries are used up; `path` names it in the log. Safe from any
    // thread.
    Outcome run(const std::function<CopyResult()> &step, const std::string &path);

    // Seconds spent waiting between tries, by all threads together.
    std::int64_t waitedSeconds() const { return m_waited.load(); }

private:
    const CopyRun &m_run;
    std::atomic<std::int64_t> m_waited{0};
};

} // namespace robo
