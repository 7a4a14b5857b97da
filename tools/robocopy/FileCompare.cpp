#include "robocopy/FileCompare.h"

#include "common/NameMask.h"

namespace robo {

namespace {

constexpr std::int64_t kNanos = 1000000000;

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
    const std::int64_t diff = difference(source, destination);
    if (diff == 0) {
        return true;
    }
    const std::int64_t distance = diff < 0 ? -diff : diff;
    if (coarseDestination) {
        return distance <= 2 * kNanos;
    }
    return destination.nsec == 0 && distance < kNanos;
}

FileClass classify(std::uint64_t sourceSize, FileTime sourceTime, std::uint64_t destinationSize,
                   FileTime destinationTime, bool coarseDestination)
{
    if (timesMatch(sourceTime, destinationTime, coarseDestination)) {
        return sourceSize == destinationSize ? FileClass::Same : FileClass::Changed;
    }
    return difference(sourceTime, destinationTime) > 0 ? FileClass::Newer : FileClass::Older;
}

bool shouldCopy(FileClass fileClass, bool excludeOlder)
{
    switch (fileClass) {
    case FileClass::Same:
        return false;
    case FileClass::Older:
        return !excludeOlder;
    default:
        return true;
    }
}

std::string_view classLabel(FileClass fileClass)
{
    switch (fileClass) {
    case FileClass::New:
        return "Neue Datei";
    case FileClass::Same:
        return "Gleich";
    case FileClass::Newer:
        return "Neuer";
    case FileClass::Older:
        return "Älter";
    case FileClass::Changed:
        return "Geändert";
    }
    return "";
}

bool matchesPatterns(std::string_view name, const std::vector<std::string> &patterns)
{
    if (patterns.empty()) {
        return true;
    }
    for (const auto &pattern : patterns) {
        if (namemask::matchesMask(pattern, name)) {
            return true;
        }
    }
    return false;
}

} // namespace robo
