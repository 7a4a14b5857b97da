/*
 * Compares a source file with its destination copy by modification time and size, decides from
 * that class whether it is copied, names the class for the log, and tests names against the file
 * patterns.
 */
#include "robocopy/FileCompare.h"

#include "common/NameMask.h"

namespace robo {

FileClass classify(std::uint64_t sourceSize, FileTime sourceTime, std::uint64_t destinationSize,
                   FileTime destinationTime, bool coarseDestination)
{
    // Times that match as timesMatch judges them, with coarseDestination for a 2-second
    // destination, leave the size to decide: equal is Same, any difference Changed.
    if (timesMatch(sourceTime, destinationTime, coarseDestination)) {
        return sourceSize == destinationSize ? FileClass::Same : FileClass::Changed;
    }
    // Otherwise seconds decide first and nanoseconds only on a tie: 10 s 500 ns against 10 s 200
    // ns is Newer, 9 s against 10 s is Older.
    const bool newer = sourceTime.sec != destinationTime.sec ? sourceTime.sec > destinationTime.sec
                                                             : sourceTime.nsec > destinationTime.nsec;
    return newer ? FileClass::Newer : FileClass::Older;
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
    // No patterns select every name; otherwise one matching pattern is enough.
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
