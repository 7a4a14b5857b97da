// The soundness of what an update keeps and writes: the old archive's directory and local headers (which must
// agree with each other), the damage known in it, the check of every kept entry when nothing else changes,
// and the read-back of each new archive before it replaces the old one.
#pragma once

#include "winrar/ArchiveCheck.h"
#include "winrar/ArchiveUpdate.h"
#include "winrar/AtomicArchive.h"
#include "winrar/ReadBack.h"
#include "winrar/SourceScan.h"
#include "winrar/UpdatePlan.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace winrar {

enum class HealthVerdict {
    Sound,      // go on
    NotZip,     // the old archive is no ZIP archive at all: leave it untouched
    NewDamage,  // damaged entries found that were not known: plan the update again
    Damaged,    // the old archive's directory is damaged (reason given): leave it untouched
    WriteFault, // the new archive did not read back as written (reason given)
    Cancelled,
};

class ArchiveHealth {
public:
    ArchiveHealth(AtomicArchive &file, const UpdateOptions &options) : m_file(file), m_options(options) {}

    // Reads the old archive's directory (nothing to do without one) and each entry's local header: a header
    // that does not agree with the directory makes the archive damaged as a whole.
    HealthVerdict readDirectory(std::string &reason);
    // The old archive's directory (no entries without one) and where each entry's data ends.
    const ZipDirectory &directory() const { return m_directory; }
    const std::vector<std::uint64_t> &ends() const { return m_ends; }

    // The old entries known to be damaged, by index.
    const std::map<std::size_t, DamagedEntry> &damaged() const { return m_damaged; }
    std::set<std::size_t> damagedIndices() const;

    // Checks every entry of the old archive; done once per run, later calls answer Sound.
    HealthVerdict checkKept(std::string &reason);

    // Makes the next commit read the new archive back first; plan and items as the writer applied them.
    void armReadBack(const UpdatePlan &plan, const ScanResult &scan);
    // After a commit that the read-back refused: what it found (new damage is then known).
    HealthVerdict readBackVerdict(std::string &reason);

private:
    CheckOptions checkOptions() const { return {m_options.threads, m_options.cancel, {}}; }

    AtomicArchive &m_file;
    const UpdateOptions &m_options;
    ZipDirectory m_directory;
    std::vector<std::uint64_t> m_ends;
    std::map<std::size_t, DamagedEntry> m_damaged;
    bool m_keptChecked = false;
    std::unique_ptr<ReadBack> m_readBack;
};

} // namespace winrar
