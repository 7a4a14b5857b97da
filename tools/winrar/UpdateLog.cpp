/*
 * Writes the lines of an update. Info lines are buffered on out and flushed before each problem
 * line on err. Warnings raise the run status to at least Warning, while fail reports a failure
 * without touching that status. The report methods turn an UpdatePlan into lines, naming entries
 * through the directory and items through the scan.
 */
#include "winrar/UpdateLog.h"

#include "common/SystemErrorText.h"
#include "winrar/SourceScan.h"
#include "winrar/SystemText.h"

#include <algorithm>
#include <ostream>

namespace winrar {

using common::systemErrorText;

// Lines go out in blocks: a line per entry would cost a write each. problem() flushes them before a line of
// its own, so that the order holds where both streams meet.
void UpdateLog::info(const std::string &line)
{
    m_out << line << '\n';
}

void UpdateLog::problem(const std::string &line)
{
    m_out << std::flush;
    m_err << line << '\n' << std::flush;
}

ExitStatus UpdateLog::fail(ExitStatus status, const std::string &reason, bool archiveExists)
{
    // The reason comes first, then whether the archive was left as it was or never made.
    problem(reason);
    problem("Das Archiv " + m_archive +
            (archiveExists ? " wurde nicht verändert." : " wurde nicht erstellt."));
    return status;
}

void UpdateLog::warn(const std::string &line)
{
    problem("Warnung: " + line);
    m_status = worse(m_status, ExitStatus::Warning);
}

void UpdateLog::warnUnreadable(const std::string &path, int error)
{
    // firstTime records the path, so a retried update repeats no warning for it.
    if (firstTime(path)) {
        warn("nicht lesbar, nicht gesichert: " + printableName(path) + " (" + systemErrorText(error) + ")");
    }
}

void UpdateLog::reportChanges(const UpdatePlan &plan, const ZipDirectory &directory, const ScanResult &scan)
{
    for (const auto &change : plan.replaced) {
        // Repaired entries are in replaced too; their line comes from reportDamage, so they are
        // skipped here. binary_search relies on repaired being sorted, which planUpdateOf does
        // before returning.
        if (!std::binary_search(plan.repaired.begin(), plan.repaired.end(), change.first)) {
            info("Ersetzt: " + printableName(scan.nameOf(scan.items[change.second])));
        }
    }
    for (const std::size_t item : plan.added) {
        info("Hinzugefügt: " + printableName(scan.nameOf(scan.items[item])));
    }
    for (const std::size_t entry : plan.deleted) {
        const std::string name = printableName(directory.nameOf(entry));
        // planUpdateOf fills displaced in ascending entry order, so it is sorted for
        // binary_search.
        if (std::binary_search(plan.displaced.begin(), plan.displaced.end(), entry)) {
            warn("Gelöscht: " + name +
                 " (in der Quelle steht an seiner Stelle jetzt ein Ordner oder eine Datei; beide ließen sich "
                 "nicht zusammen entpacken)");
        } else {
            info("Gelöscht: " + name);
        }
    }
}

void UpdateLog::reportDamage(const UpdatePlan &plan, const ZipDirectory &directory,
                             const std::map<std::size_t, DamagedEntry> &damaged)
{
    const auto fault = [&](std::size_t entry) {
        const auto found = damaged.find(entry);
        // An entry missing from damaged still gets a plain "beschädigt".
        return found == damaged.end() ? std::string("beschädigt")
                                      : describeFault(found->second.fault, found->second.error);
    };
    for (const std::size_t entry : plan.repaired) {
        warn("Repariert: " + printableName(directory.nameOf(entry)) + " war beschädigt (" + fault(entry) +
             ") und ist neu aus der Datei gepackt.");
    }
    for (const std::size_t entry : plan.keptDamaged) {
        warn("Beschädigt: " + printableName(directory.nameOf(entry)) + " (" + fault(entry) +
             "); die Datei ist nicht mehr in der Quelle, der Eintrag bleibt wie er ist.");
    }
}

void UpdateLog::reportSummary(const UpdatePlan &plan, const ZipDirectory &directory, bool archiveExisted)
{
    if (!archiveExisted) {
        info("Archiv " + m_archive + " erstellt: " + entryCount(plan.added.size()) + ".");
        return;
    }
    // deleted and replaced hold disjoint entries, since replaced ones are selected and deleted
    // ones are not, so this cannot underflow. For example, 10 entries with 2 deleted and 3
    // replaced leave 5 unchanged.
    const std::size_t unchanged = directory.entries.size() - plan.deleted.size() - plan.replaced.size();
    info("Archiv " + m_archive + " aktualisiert: " + std::to_string(plan.added.size()) + " hinzugefügt, " +
         std::to_string(plan.replaced.size()) + " ersetzt, " + std::to_string(plan.deleted.size()) +
         " gelöscht, " + std::to_string(unchanged) + " unverändert.");
}

} // namespace winrar
