// Reading and writing the per-entry details that libzip leaves to its caller: names as raw bytes, the time an
// entry records, and the metadata of a new entry (Unix mode, modification time, extended timestamp).
#pragma once

#include "winrar/UpdatePlan.h"

#include <cstdint>
#include <vector>
#include <zip.h>

namespace winrar {

// Every entry of an open archive, by index; false when libzip cannot describe one (a damaged archive).
bool readEntries(zip_t *archive, std::vector<ExistingEntry> &entries);

// Gives entry index the Unix mode (type and rwx bits; set-ID and sticky bits are dropped), the modification
// time (DOS time and extended timestamp field, in both headers) and drops extra fields left from an earlier
// version of the entry. Returns false with libzip's error set on the archive.
bool setEntryMetadata(zip_t *archive, zip_uint64_t index, std::uint32_t mode, std::int64_t mtime);

} // namespace winrar
