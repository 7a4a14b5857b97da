/*
 * Turns directory entries into the ExistingEntry records an update plan compares with its files:
 * name, recorded time, size, and nanoseconds only when the entry carries them.
 */
#include "winrar/ArchiveEntries.h"

namespace winrar {

ArchivedTime archivedTime(const DirectoryEntry &entry)
{
    // The flag tells whether the time came from the extended timestamp or from the converted DOS
    // time.
    return entry.hasExtendedTime ? ArchivedTime{entry.extendedTime, true}
                                 : ArchivedTime{unixTimeOfDos(entry.dosTime), false};
}

ExistingEntry existingEntry(const ZipDirectory &directory, const DirectoryEntry &entry)
{
    return {directory.nameOf(entry), archivedTime(entry), entry.size,
            entry.hasNanos ? std::optional<std::uint32_t>(entry.nanos) : std::nullopt};
}

std::vector<ExistingEntry> existingEntries(const ZipDirectory &directory)
{
    std::vector<ExistingEntry> entries;
    entries.reserve(directory.entries.size());
    for (const DirectoryEntry &entry : directory.entries) {
        entries.push_back(existingEntry(directory, entry));
    }
    return entries;
}

} // namespace winrar
