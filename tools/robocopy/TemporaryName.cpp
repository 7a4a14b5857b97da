/*
 * Builds the names a copy is written under before its rename, reads the process id back out of
 * such a name, and asks the system whether that process still runs.
 */
#include "robocopy/TemporaryName.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace robo {

namespace {

constexpr std::string_view kPrefix = ".robocopy-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kMaxPidDigits = 9; // keeps the number within pid_t

} // namespace

std::string temporaryName()
{
    static std::atomic<unsigned long> counter{0};
    return std::string(kPrefix) + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)) +
           std::string(kSuffix);
}

std::optional<pid_t> temporaryOwner(std::string_view name)
{
    if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
        !name.ends_with(kSuffix)) {
        return std::nullopt;
    }
    const std::string_view middle =
        name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    const std::size_t dash = middle.find('-');
    // Only digits and dashes may follow the prefix, and the id must have 1 to 9 digits:
    // ".robocopy-123-7.tmp" gives middle "123-7", dash 3 and pid 123, while ".robocopy--7.tmp" has
    // dash 0 and is refused.
    if (dash == 0 || dash == std::string_view::npos || dash > kMaxPidDigits ||
        middle.find_first_not_of("0123456789-") != std::string_view::npos) {
        return std::nullopt;
    }
    pid_t pid = 0;
    for (const char digit : middle.substr(0, dash)) {
        pid = pid * 10 + (digit - '0');
    }
    return pid;
}

Temporary temporaryKind(std::string_view name)
{
    const std::optional<pid_t> pid = temporaryOwner(name);
    if (!pid) {
        return Temporary::No;
    }
    // Signal 0 only tests for the process. Any error but ESRCH, such as EPERM for another user's
    // process, counts as running, as does this process's own id.
    return *pid == getpid() || kill(*pid, 0) == 0 || errno != ESRCH ? Temporary::InUse : Temporary::Stale;
}

} // namespace robo
