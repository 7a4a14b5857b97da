#include "common/FileTimes.h"

#include <linux/magic.h>
#include <sys/statfs.h>

namespace common {

namespace {

constexpr std::int64_t kNanos = 1000000000;
// Times closer than this are one: NTFS and Windows shares keep steps of 100 ns, some file systems 1 us.
constexpr std::int64_t kFinestStep = 1000;
// FAT and exFAT hold no time before 1980-01-01 in local time; a copy of an older file gets that day instead.
constexpr std::int64_t kFatEpoch = 315532800; // 1980-01-01 00:00 UTC
constexpr std::int64_t kZoneMargin = 14 * 3600;

// Difference source - destination in nanoseconds, saturated far beyond any window that is asked about.
std::int64_t difference(FileTime source, FileTime destination)
{
    const std::int64_t seconds = source.sec - destination.sec;
    if (seconds > 1000 || seconds < -1000) {
        return seconds > 0 ? 1000 * kNanos : -1000 * kNanos;
    }
    return seconds * kNanos + (source.nsec - destination.nsec);
}

} // namespace

bool timesMatch(FileTime source, FileTime destination, bool coarseDestination)
{
    const auto nearFatEpoch = [](std::int64_t sec) {
        return sec >= kFatEpoch - kZoneMargin && sec <= kFatEpoch + kZoneMargin;
    };
    // whatever statfs says: FAT and exFAT by FUSE or behind a share hold no older time either
    if (source.sec < kFatEpoch - kZoneMargin && nearFatEpoch(destination.sec)) {
        return true;
    }
    const std::int64_t diff = difference(source, destination);
    const std::int64_t distance = diff < 0 ? -diff : diff;
    if (distance < kFinestStep) {
        return true;
    }
    if (coarseDestination) {
        return distance <= 2 * kNanos;
    }
    return destination.nsec == 0 && distance < kNanos;
}

bool keepsCoarseTimes(const char *path)
{
    struct statfs fs {};
    return statfs(path, &fs) == 0 && (fs.f_type == MSDOS_SUPER_MAGIC || fs.f_type == EXFAT_SUPER_MAGIC);
}

} // namespace common
