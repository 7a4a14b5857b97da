/*
 * Runs the test command on one archive file. Open failures, cancellation and directory damage end
 * it early with a line on err. Otherwise it lists unchecked entries on out and damaged ones on
 * err, then writes a summary line whose stream and exit status follow the worst finding.
 */
#include "winrar/TestCommand.h"

#include "common/SystemErrorText.h"
#include "winrar/ArchiveCheck.h"
#include "winrar/SystemText.h"

#include <ostream>

namespace winrar {

ExitStatus testArchive(const std::string &archive, std::ostream &out, std::ostream &err,
                       const UpdateOptions &options)
{
    // Flushed so the name is out before a check that may take long.
    out << "Prüfe " << archive << '\n' << std::flush;
    int error = 0;
    const ArchiveReport report =
        checkArchiveFile(archive, {.threads = options.threads, .cancel = options.cancel}, error);
    // The open error is tested first, since the report means nothing without the file.
    if (error != 0) {
        err << "Fehler: " << archive << " kann nicht geöffnet werden (" << common::systemErrorText(error)
            << ").\n";
        return ExitStatus::OpenError;
    }
    if (report.cancelled) {
        err << "Abgebrochen.\n";
        return ExitStatus::UserBreak;
    }
    if (report.directory.notZip) {
        err << "Fehler: " << archive << " ist kein ZIP-Archiv.\n";
        return ExitStatus::Corrupt;
    }
    if (!report.directorySound()) {
        err << "Fehler: Das ZIP-Archiv " << archive << " ist beschädigt (" << report.directoryProblem()
            << ").\n";
        return ExitStatus::Corrupt;
    }
    const auto &entries = report.directory.entries;
    for (const std::size_t index : report.unchecked) {
        out << "Nicht geprüft: " << printableName(report.directory.nameOf(index)) << " ("
            << describeFault(EntryFault::Unchecked, 0) << ")\n";
    }
    for (const DamagedEntry &damage : report.damaged) {
        err << "Beschädigt: " << printableName(report.directory.nameOf(damage.index)) << " ("
            << describeFault(damage.fault, damage.error) << ")\n";
    }
    const std::string counted = "Archiv " + archive + ": " + entryCount(entries.size()) + " geprüft";
    // Damage outranks entries that could not be checked: with both, the summary goes to err and
    // the status is Corrupt. For example, 6 entries with 1 damaged and 2 unchecked give "6
    // Einträge geprüft, 1 beschädigt".
    if (!report.damaged.empty()) {
        err << counted << ", " << report.damaged.size() << " beschädigt.\n";
        return ExitStatus::Corrupt;
    }
    if (!report.unchecked.empty()) {
        out << counted << ", " << report.unchecked.size()
            << " davon nicht prüfbar, die übrigen in Ordnung.\n";
        return ExitStatus::Warning;
    }
    out << counted << ", alle in Ordnung.\n";
    return ExitStatus::Success;
}

} // namespace winrar
