// The entries of an existing archive as an update plans with them: names as raw bytes, the time each records
// (the extended timestamp where there is one, else the DOS time), the size and the time's nanoseconds.
#pragma once

#include "winrar/UpdatePlan.h"
#include "winrar/ZipDirectory.h"

#include <vector>

namespace winrar {

// The time an entry records.
ArchivedTime archivedTime(const DirectoryEntry &entry);

// The entry as a plan compares it with its file.
ExistingEntry existingEntry(const ZipDirectory &directory, const DirectoryEntry &entry);

// Every entry of the directory, by index; the names stay in the directory.
std::vector<ExistingEntry> existingEntries(const ZipDirectory &directory);

// The entries of a directory as planUpdateOf sees them, where they are.
struct DirectoryEntries {
    const ZipDirectory &directory;
    std::size_t size() const { return directory.entries.size(); }
    std::string_view name(std::size_t i) const { return directory.nameOf(i); }
    ExistingEntry entry(std::size_t i) const { return existingEntry(directory, directory.entries[i]); }
};

} // namespace winrar
