#include "winrar/UpdatePlan.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace winrar {
namespace {

bool underKeptPrefix(const std::string &name, const std::vector<std::string> &keptPrefixes)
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
    std::unordered_map<std::string_view, std::size_t> byName;
    byName.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        byName.emplace(entries[i].name, i); // the first of duplicate names is the one updated
    }
    std::unordered_set<std::size_t> selectedEntries;
    for (std::size_t item = 0; item < items.size(); ++item) {
        const auto found = byName.find(items[item].name);
        if (found == byName.end()) {
            plan.added.push_back(item);
            continue;
        }
        const std::size_t entry = found->second;
        selectedEntries.insert(entry);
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
        if (syncDeletes && !selectedEntries.contains(i) && !underKeptPrefix(entries[i].name, keptPrefixes)) {
            plan.deleted.push_back(i);
        } else if (!selectedEntries.contains(i) && damaged.contains(i)) {
            plan.keptDamaged.push_back(i);
        }
    }
    plan.unchanged = entries.size() - plan.deleted.size() - plan.replaced.size();
    return plan;
}

} // namespace winrar
