/*
 * Decides what an update does to an archive. planUpdate wraps the entry and item vectors in small
 * adapters and hands them to the planUpdateOf template, which uses changedSincePacked on each
 * matched pair and underKeptPrefix on each unselected entry.
 */
#include "winrar/UpdatePlan.h"

namespace winrar {
namespace {

// Gives planUpdateOf its size, name and entry interface over a vector, holding only a reference to
// it.
struct EntryList {
    const std::vector<ExistingEntry> &entries;
    std::size_t size() const { return entries.size(); }
    std::string_view name(std::size_t i) const { return entries[i].name; }
    const ExistingEntry &entry(std::size_t i) const { return entries[i]; }
};

struct ItemList {
    const std::vector<SelectedItem> &items;
    std::size_t size() const { return items.size(); }
    std::string_view name(std::size_t i) const { return items[i].name; }
    const SelectedItem &item(std::size_t i) const { return items[i]; }
};

} // namespace

bool changedSincePacked(const SelectedItem &item, const ExistingEntry &entry, bool newerOnly)
{
    if (isNewer(item.mtime, entry.time)) {
        return true;
    }
    if (!entry.time.exact) {
        return false;
    }
    if (isOlder(item.mtime, entry.time)) {
        return !newerOnly;
    }
    // the entry's own second
    return item.size != entry.size || (entry.nanos && *entry.nanos != item.nanos);
}

bool underKeptPrefix(std::string_view name, const std::vector<std::string> &keptPrefixes)
{
    // For example, prefix "a" keeps "a" and "a/b" but not "ab"; prefix "a/" keeps "a/b" but not
    // "a" itself.
    for (const std::string &prefix : keptPrefixes) {
        // "" stands for the source folder itself; a prefix is a folder "a/" or an exact name "a".
        if (prefix.empty() || name == prefix || (prefix.back() == '/' && name.starts_with(prefix)) ||
            (name.starts_with(prefix) && name.size() > prefix.size() && name[prefix.size()] == '/')) {
            return true;
        }
    }
    return false;
}

UpdatePlan planUpdate(const std::vector<ExistingEntry> &entries, const std::vector<SelectedItem> &items,
                      bool syncDeletes, const std::vector<std::string> &keptPrefixes,
                      const std::set<std::size_t> &damaged, const std::vector<std::string> &passedFolders,
                      bool newerOnly)
{
    // The adapters refer to the caller's vectors for the call only; the plan they yield holds
    // indices, not names.
    return planUpdateOf(EntryList{entries}, ItemList{items}, syncDeletes, keptPrefixes, damaged,
                        passedFolders, newerOnly);
}

} // namespace winrar
