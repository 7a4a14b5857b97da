// When a copy's modification time counts as its source's: the one rule of both copies (robocopy into target
// 1, the program's own into target 2), so that a target that keeps coarser times than the source (NTFS, FAT,
// exFAT, many FUSE and network file systems) is not copied anew on every run.
#pragma once

#include <cstdint>
#include <ctime>

namespace common {

struct FileTime {
    std::int64_t sec = 0;
    std::int64_t nsec = 0;
};

inline FileTime fileTime(const struct timespec &time)
{
    return {time.tv_sec, time.tv_nsec};
}

// Whether two modification times count as equal. Times less than a microsecond apart are equal (NTFS and
// Windows shares keep 100 ns steps, some file systems 1 us). A destination that keeps whole seconds only
// (nanoseconds 0: ext3, many network and FUSE file systems) matches a source within one second of it; a
// destination that keeps 2-second times (FAT, exFAT: coarse) matches within two seconds. A changed file whose
// size also stays the same and whose new time lies within that window of the old one would be missed; that is
// the price robocopy pays too, and it keeps such a destination from copying every file on every run. A source
// time before 1980, which FAT and exFAT cannot hold, matches a destination at their first day.
bool timesMatch(FileTime source, FileTime destination, bool coarseDestination);

// Whether the file system that holds path keeps 2-second times (FAT, exFAT by the kernel's drivers).
bool keepsCoarseTimes(const char *path);

} // namespace common
