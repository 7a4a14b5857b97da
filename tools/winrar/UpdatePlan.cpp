#include "winrar/UpdatePlan.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string_view>

namespace winrar {
namespace {

bool underKeptPrefix(std::string_view name, const std::vector<std::string> &keptPrefixes)
{
    for (const std::string &prefix : keptPrefixes) {
        // "" stands for the source folder itself; a prefix is a folder "a/" or an exact name "a".
        if (prefix.empty() || name == prefix || (prefix.back() == '/' && name.starts_with(prefix)) ||
            (name.starts_with(prefix) && name.size() > prefix.size() && name[prefix.size()] == '/')) {
            return true;
        }
    }
    return false;
}

} // namespace

UpdatePlan planUpdate(const std::vector<ExistingEntry> &entries, const std::vector<SelectedItem> &items,
                      bool syncDeletes, const std::vector<std::string> &keptPrefixes,
                      const std::set<std::size_t> &damaged)
{
    UpdatePlan plan;
    // The entries by name, as indices: four bytes an entry where a hash map would take fifty.
    std::vector<std::uint32_t> byName(entries.size());
    std::iota(byName.begin(), byName.end(), 0u);
    std::stable_sort(byName.begin(), byName.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return entries[a].name < entries[b].name; });
    std::vector<bool> selectedEntries(entries.size());
    for (std::size_t item = 0; item < items.size(); ++item) {
        // the first of duplicate names is the one updated
        const auto found =
            std::lower_bound(byName.begin(), byName.end(), items[item].name,
                             [&](std::uint32_t e, std::string_view n) { return entries[e].name < n; });
        if (found == byName.end() || entries[*found].name != items[item].name) {
            plan.added.push_back(item);
            continue;
        }
        const std::size_t entry = *found;
        selectedEntries[entry] = true;
        if (damaged.contains(entry)) {
            plan.repaired.push_back(entry);
            plan.replaced.emplace_back(entry, item);
        } else if (isNewer(items[item].mtime, entries[entry].time)) {
            plan.replaced.emplace_back(entry, item);
        }
    }
    std::sort(plan.replaced.begin(), plan.replaced.end());
    std::sort(plan.repaired.begin(), plan.repaired.end());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (syncDeletes && !selectedEntries[i] && !underKeptPrefix(entries[i].name, keptPrefixes)) {
            plan.deleted.push_back(i);
        } else if (!selectedEntries[i] && damaged.contains(i)) {
            plan.keptDamaged.push_back(i);
        }
    }
    plan.unchanged = entries.size() - plan.deleted.size() - plan.replaced.size();
    return plan;
}

} // namespace winrar
