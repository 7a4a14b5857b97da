// How robocopy classes a source file against its copy in the destination, and whether it copies it. Pure.
#pragma once

#include "common/FileTimes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace robo {

using common::FileTime;
using common::fileTime;
using common::timesMatch;

enum class FileClass {
    New,     // no copy in the destination
    Same,    // same size and modification time
    Newer,   // the source is newer
    Older,   // the source is older
    Changed, // same time, other size
};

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
