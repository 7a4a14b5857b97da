// The soundness of what an update keeps and writes: the old archive's directory and local headers (which must
// agree with each other), the damage known in it, the check of every kept entry when nothing else changes,
// and the read-back of each new archive before it replaces the old one.
#pragma once

#include "winrar/ArchiveCheck.h"
#include "winrar/ArchiveUpdate.h"
#include "winrar/AtomicArchive.h"
#include "winrar/CarriedCheck.h"
#include "winrar/ReadBack.h"
#include "winrar/SourceScan.h"
#include "winrar/UpdatePlan.h"

#include <map>
#include <memory>
#include <optional>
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
    ~ArchiveHealth() { m_file.setOnInFile(nullptr); }
    ArchiveHealth(const ArchiveHealth &) = delete;
    ArchiveHealth &operator=(const ArchiveHealth &) = delete;

    // Reads the old archive's directory (nothing to do without one) and each entry's local header: a header
    // that does not agree with the directory makes the archive damaged as a whole.
    HealthVerdict readDirectory(std::string &reason);
    // The old archive's directory (no entries without one) and where each entry's data ends.
    const ZipDirectory &directory() const { return m_directory; }
    const std::vector<std::uint64_t> &ends() const { return m_ends; }

    // The old entries known to be damaged, by index.
    const std::map<std::size_t, DamagedEntry> &damaged() const { return m_damaged; }
    std::set<std::size_t> damagedIndices() const;

    // Checks every entry of the old archive as checkKept does, once per run, while the plan is not yet known
    // (beside the scan of the source); checkKept takes what it found for the entries the plan keeps.
    void checkAhead();
    // Checks the old archive's entries that plan keeps (every entry without a plan), each once per run: by
    // its raw CRC field where that matches its bytes, else decompressed. Damage not known before is
    // NewDamage.
    HealthVerdict checkKept(std::string &reason, const UpdatePlan *plan = nullptr);
    // The raw CRC of an old entry that checkKept found sound, for the field it is carried over with.
    std::optional<std::uint32_t> provenRawCrc(std::size_t index) const;

    // Makes the next commit read the new archive back first; plan and items as the writer applied them.
    void armReadBack(const UpdatePlan &plan, const ScanResult &scan);
    // The check of the carried entries that the writer feeds (none without an old archive).
    CarriedCheck *carriedCheck() const { return m_carried.get(); }
    // What the writer made of the directory and end records (PlanWriter::tailOffset, tailCrc), for the
    // read-back armed before.
    void expectTail(std::uint64_t offset, std::uint32_t crc) { m_readBack->expectTail(offset, crc); }
    // After a commit that the read-back refused: what it found (new damage is then known).
    HealthVerdict readBackVerdict(std::string &reason);

private:
    std::vector<bool> toCheck(const UpdatePlan *plan) const;
    CheckOptions checkOptions() const { return {.threads = m_options.threads, .cancel = m_options.cancel}; }

    AtomicArchive &m_file;
    const UpdateOptions &m_options;
    ZipDirectory m_directory;
    std::vector<std::uint64_t> m_ends;
    std::map<std::size_t, DamagedEntry> m_damaged;
    std::vector<bool> m_checked;             // old entries checked in this run
    std::vector<std::uint64_t> m_rawCrcs;    // as ArchiveReport::rawCrcs
    std::unique_ptr<ArchiveReport> m_ahead;  // checkAhead's findings, until checkKept takes them
    std::unique_ptr<CarriedCheck> m_carried; // what the read-back took over from the writing
    std::unique_ptr<ReadBack> m_readBack;
};

} // namespace winrar
