#include "winrar/ArchiveEntries.h"

namespace winrar {

std::vector<ExistingEntry> existingEntries(const ZipDirectory &directory)
{
    std::vector<ExistingEntry> entries;
    entries.reserve(directory.entries.size());
    for (const DirectoryEntry &entry : directory.entries) {
        const ArchivedTime time = entry.hasExtendedTime ? ArchivedTime{entry.extendedTime, true}
                                                        : ArchivedTime{unixTimeOfDos(entry.dosTime), false};
        entries.push_back({directory.nameOf(entry), time});
    }
    return entries;
}

} // namespace winrar
