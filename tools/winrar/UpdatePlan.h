// What an update does to an archive: which selected items are added or replace an entry, which entries go.
#pragma once

#include "winrar/ZipTime.h"

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace winrar {

// An entry of the existing archive, at its index (the name's bytes lie in the archive's directory).
struct ExistingEntry {
    std::string_view name; // raw name bytes
    ArchivedTime time;
};

// A selected item as the plan sees it (the name's bytes lie in the scan).
struct SelectedItem {
    std::string_view name;
    std::int64_t mtime = 0;
};

struct UpdatePlan {
    std::vector<std::size_t> added;                            // item indices, in selection order
    std::vector<std::pair<std::size_t, std::size_t>> replaced; // (entry index, item index), by entry index
    std::vector<std::size_t> deleted;                          // entry indices, ascending
    std::size_t unchanged = 0;                                 // entries kept as they are
    std::vector<std::size_t> repaired;    // damaged entries written anew from their file (also in replaced)
    std::vector<std::size_t> keptDamaged; // damaged entries whose file is not selected: kept as they are
};

// Plans "u": an item whose name is not in the archive is added, an item newer than its entry replaces it.
// With syncDeletes every entry whose name is not selected is deleted, except those that keptPrefixes protect:
// a name ending in "/" keeps everything below that folder, any other name keeps that entry and everything
// below it (what could not be read is still selected, so its archived copy stays). A damaged entry whose
// name is selected is replaced whatever the times say; one that is neither selected nor deleted is kept.
UpdatePlan planUpdate(const std::vector<ExistingEntry> &entries, const std::vector<SelectedItem> &items,
                      bool syncDeletes, const std::vector<std::string> &keptPrefixes,
                      const std::set<std::size_t> &damaged = {});

} // namespace winrar
