// What an update does to an archive: which selected items are added or replace an entry, which entries go.
#pragma once

#include "winrar/ZipTime.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace winrar {

// An entry of the existing archive, at its index (the name's bytes lie in the archive's directory).
struct ExistingEntry {
    std::string_view name; // raw name bytes
    ArchivedTime time;
    std::uint64_t size = 0;
    std::optional<std::uint32_t> nanos = std::nullopt; // of its file's time when packed, where it keeps them
};

// A selected item as the plan sees it (the name's bytes lie in the scan).
struct SelectedItem {
    std::string_view name;
    std::int64_t mtime = 0;
    std::uint64_t size = 0;
    std::uint32_t nanos = 0; // of its time
};

// True when an item's file changed after its entry was packed: it is newer, or it bears the entry's exact
// second but another size or, where the entry keeps them, other nanoseconds (written again within that
// second), or, unless newerOnly (-u), its exact time is older (an earlier version put back). This is what the
// copy compares (without and with /XO), so an archive and a copy of one file never disagree on it. A DOS
// time alone, local and in two-second steps, tells only newer.
bool changedSincePacked(const SelectedItem &item, const ExistingEntry &entry, bool newerOnly);

struct UpdatePlan {
    std::vector<std::size_t> added;                            // item indices, in selection order
    std::vector<std::pair<std::size_t, std::size_t>> replaced; // (entry index, item index), by entry index
    std::vector<std::size_t> deleted;                          // entry indices, ascending
    std::size_t unchanged = 0;                                 // entries kept as they are
    std::vector<std::size_t> repaired;    // damaged entries written anew from their file (also in replaced)
    std::vector<std::size_t> keptDamaged; // damaged entries whose file is not selected: kept as they are
    std::vector<std::size_t> displaced;   // deleted for a selected item of another kind (also in deleted)
};

// Plans "u": an item whose name is not in the archive is added, an item that changed since its entry was
// packed (changedSincePacked) replaces it. With syncDeletes every entry whose name is not selected is
// deleted, except those that keptPrefixes protect: a name ending in "/" keeps everything below that folder,
// any other name keeps that entry and everything below it (what could not be read is still selected, so its
// archived copy stays). A damaged entry whose name is selected is replaced whatever the times say; one that
// is neither selected nor deleted is kept. An entry that the selection displaces goes in any case: a file
// entry whose name is now a folder, or an entry below a name that is now a file. Kept, it would stand beside
// the new entries under the same path, and unzip and Python's zipfile stop at the second of them, the current
// one. passedFolders (sorted, "sub/") are the folders that an update without recursion passes over: a file
// entry of such a name goes too, as the folder's own archive holds it now.
UpdatePlan planUpdate(const std::vector<ExistingEntry> &entries, const std::vector<SelectedItem> &items,
                      bool syncDeletes, const std::vector<std::string> &keptPrefixes,
                      const std::set<std::size_t> &damaged = {},
                      const std::vector<std::string> &passedFolders = {}, bool newerOnly = false);

// True when keptPrefixes protect the entry name from deletion.
bool underKeptPrefix(std::string_view name, const std::vector<std::string> &keptPrefixes);

// True when an entry name and the selected names cannot be unpacked side by side: the name is a file's and a
// selected name lies below it, or a folder above the name (or the name itself, without its "/") is selected
// as a file. sorted holds the selected items' indices in name order, nameOf gives an item's name.
template <class NameOf>
bool displacedBy(std::string_view name, const std::vector<std::uint32_t> &sorted, NameOf nameOf)
{
    const auto selected = [&](std::string_view key, bool asPrefix) {
        const auto found =
            std::lower_bound(sorted.begin(), sorted.end(), key,
                             [&](std::uint32_t i, std::string_view k) { return nameOf(i) < k; });
        return found != sorted.end() && (asPrefix ? nameOf(*found).starts_with(key) : nameOf(*found) == key);
    };
    if (!name.ends_with('/') && selected(std::string(name) + '/', true)) {
        return true;
    }
    for (std::size_t slash = name.find('/'); slash != std::string_view::npos;
         slash = name.find('/', slash + 1)) {
        if (selected(name.substr(0, slash), false)) {
            return true;
        }
    }
    return false;
}

// The same plan over entries and items where they are, without a copy of either: entries.size(),
// entries.name(i) and entries.entry(i) (an ExistingEntry); items.size(), items.name(j) and items.item(j) (a
// SelectedItem).
template <class Entries, class Items>
UpdatePlan planUpdateOf(const Entries &entries, const Items &items, bool syncDeletes,
                        const std::vector<std::string> &keptPrefixes, const std::set<std::size_t> &damaged,
                        const std::vector<std::string> &passedFolders, bool newerOnly)
{
    UpdatePlan plan;
    // The entries by name, as indices: four bytes an entry where a hash map would take fifty.
    std::vector<std::uint32_t> byName(entries.size());
    std::iota(byName.begin(), byName.end(), 0u);
    std::stable_sort(byName.begin(), byName.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return entries.name(a) < entries.name(b); });
    std::vector<bool> selectedEntries(entries.size());
    for (std::size_t item = 0; item < items.size(); ++item) {
        // the first of duplicate names is the one updated
        const std::string_view name = items.name(item);
        const auto found =
            std::lower_bound(byName.begin(), byName.end(), name,
                             [&](std::uint32_t e, std::string_view n) { return entries.name(e) < n; });
        if (found == byName.end() || entries.name(*found) != name) {
            plan.added.push_back(item);
            continue;
        }
        const std::size_t entry = *found;
        selectedEntries[entry] = true;
        if (damaged.contains(entry)) {
            plan.repaired.push_back(entry);
            plan.replaced.emplace_back(entry, item);
        } else if (changedSincePacked(items.item(item), entries.entry(entry), newerOnly)) {
            plan.replaced.emplace_back(entry, item);
        }
    }
    std::sort(plan.replaced.begin(), plan.replaced.end());
    std::sort(plan.repaired.begin(), plan.repaired.end());
    // The selected items by name, made when the first entry that is not selected asks.
    std::vector<std::uint32_t> itemsByName;
    const auto itemName = [&](std::uint32_t item) {
        return items.name(item);
    };
    const auto displaced = [&](std::string_view name) {
        if (itemsByName.size() != items.size()) {
            itemsByName.resize(items.size());
            std::iota(itemsByName.begin(), itemsByName.end(), 0u);
            std::sort(itemsByName.begin(), itemsByName.end(),
                      [&](std::uint32_t a, std::uint32_t b) { return items.name(a) < items.name(b); });
        }
        return displacedBy(name, itemsByName, itemName) ||
               (!name.ends_with('/') &&
                std::binary_search(passedFolders.begin(), passedFolders.end(), std::string(name) + '/'));
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (syncDeletes && !selectedEntries[i] && !underKeptPrefix(entries.name(i), keptPrefixes)) {
            plan.deleted.push_back(i);
        } else if (!selectedEntries[i] && displaced(entries.name(i))) {
            plan.deleted.push_back(i);
            plan.displaced.push_back(i);
        } else if (!selectedEntries[i] && damaged.contains(i)) {
            plan.keptDamaged.push_back(i);
        }
    }
    plan.unchanged = entries.size() - plan.deleted.size() - plan.replaced.size();
    return plan;
}

} // namespace winrar
