#include "winrar/ArchiveEntries.h"

namespace winrar {

ArchivedTime archivedTime(const DirectoryEntry &entry)
{
    return entry.hasExtendedTime ? ArchivedTime{entry.extendedTime, true}
                                 : ArchivedTime{unixTimeOfDos(entry.dosTime), false};
}

std::vector<ExistingEntry> existingEntries(const ZipDirectory &directory)
{
    std::vector<ExistingEntry> entries;
    entries.reserve(directory.entries.size());
    for (const DirectoryEntry &entry : directory.entries) {
        entries.push_back({directory.nameOf(entry), archivedTime(entry)});
    }
    return entries;
}

} // namespace winrar
