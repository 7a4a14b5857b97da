// The entries of an existing archive as an update plans with them: names as raw bytes and the time each
// records (the extended timestamp where there is one, else the DOS time).
#pragma once

#include "winrar/UpdatePlan.h"
#include "winrar/ZipDirectory.h"

#include <vector>

namespace winrar {

// Every entry of the directory, by index; the names stay in the directory.
std::vector<ExistingEntry> existingEntries(const ZipDirectory &directory);

} // namespace winrar
