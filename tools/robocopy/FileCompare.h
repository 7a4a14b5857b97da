// How robocopy classes a source file against its copy in the destination, and whether it copies it. Pure.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace robo {

struct FileTime {
    std::int64_t sec = 0;
    std::int64_t nsec = 0;
};

inline FileTime fileTime(const struct timespec &time)
{
    return {time.tv_sec, time.tv_nsec};
}

enum class FileClass {
    New,     // no copy in the destination
    Same,    // same size and modification time
    Newer,   // the source is newer
    Older,   // the source is older
    Changed, // same time, other size
};

// Whether two modification times count as equal. Exact times are equal. A destination that keeps whole
// seconds only (nanoseconds 0: ext3, many network and FUSE file systems) matches a source within one second
// of it; a destination that keeps 2-second times (FAT, exFAT: coarse) matches within two seconds. A changed
// file whose size also stays the same and whose new time lies within that window of the old one would be
// missed; that is the price robocopy pays too, and it keeps such a destination from copying every file on
// every run.
bool timesMatch(FileTime source, FileTime destination, bool coarseDestination);

FileClass classify(std::uint64_t sourceSize, FileTime sourceTime, std::uint64_t destinationSize,
                   FileTime destinationTime, bool coarseDestination);

// Whether a file of this class is copied: Same never, Older not with /XO, the rest always.
bool shouldCopy(FileClass fileClass, bool excludeOlder);

// The label of the class in the per-file lines of the log.
std::string_view classLabel(FileClass fileClass);

// Whether a name is selected by the file patterns ("*" and "?" wildcards, case ignored; "*.*" selects every
// name, also one without a dot). No patterns select every name.
bool matchesPatterns(std::string_view name, const std::vector<std::string> &patterns);

} // namespace robo
