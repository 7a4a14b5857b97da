/*
 * Tracks the soundness of an update's old archive across its attempts. readDirectory reads the
 * directory and checks only where each entry lies, checkAhead may check every entry's data before
 * the plan exists, and checkKept checks the entries a plan keeps, once each per run, merging
 * damage into m_damaged. m_checked and m_rawCrcs hold verdicts across replans, so a NewDamage
 * answer followed by a new plan rechecks nothing. armReadBack wires a ReadBack and a CarriedCheck
 * into the AtomicArchive, and readBackVerdict turns a refused commit into a HealthVerdict.
 */
#include "winrar/ArchiveHealth.h"

#include "winrar/SystemText.h"

#include <algorithm>

namespace winrar {
namespace {

// One comparator can then take both a bare index and a replaced pair, whose first member is the
// old entry's index.
std::size_t entryOf(std::size_t index)
{
    return index;
}
std::size_t entryOf(const std::pair<std::size_t, std::size_t> &change)
{
    return change.first;
}

} // namespace

HealthVerdict ArchiveHealth::readDirectory(std::string &reason)
{
    // Cleared first, so a missing or unreadable archive leaves no directory or ends from an
    // earlier call.
    m_directory = {};
    m_ends.clear();
    if (!m_file.exists()) {
        return HealthVerdict::Sound;
    }
    m_directory = winrar::readDirectory(m_file.readFd(), m_file.size());
    if (m_directory.notZip) {
        return HealthVerdict::NotZip;
    }
    if (!m_directory.ok) {
        reason = m_directory.problem;
        return HealthVerdict::Damaged;
    }
    // Where each entry's data lies (its local header read, not its data): entries that share bytes make the
    // whole directory untrustworthy, and so does a local header that does not belong to its entry.
    CheckOptions placesOnly = checkOptions();
    // An only vector of all false makes depthOf answer CheckDepth::Place for every index: each
    // local header is read and its place found, but no data.
    placesOnly.only.assign(m_directory.entries.size(), false);
    ArchiveReport report = checkDirectory(m_file.readFd(), m_directory, placesOnly);
    if (report.cancelled) {
        return HealthVerdict::Cancelled;
    }
    if (!report.directorySound()) {
        reason = report.directoryProblem();
        return HealthVerdict::Damaged;
    }
    // Any fault found by the place check damages the archive as a whole; the reason names the
    // lowest faulty index, since sortFaults ordered them.
    if (!report.damaged.empty()) {
        const DamagedEntry &first = report.damaged.front();
        reason =
            printableName(m_directory.nameOf(first.index)) + ": " + describeFault(first.fault, first.error);
        return HealthVerdict::Damaged;
    }
    m_ends = std::move(report.ends);
    return HealthVerdict::Sound;
}

std::set<std::size_t> ArchiveHealth::damagedIndices() const
{
    std::set<std::size_t> indices;
    for (const auto &entry : m_damaged) {
        indices.insert(entry.first);
    }
    return indices;
}

void ArchiveHealth::checkAhead()
{
    // A non-empty m_checked means checkKept already ran in this run, so checking ahead would only
    // repeat its work.
    if (!m_file.exists() || m_directory.entries.empty() || !m_checked.empty()) {
        return;
    }
    CheckOptions options = checkOptions();
    options.trustRawCrc = true;
    auto report = std::make_unique<ArchiveReport>(checkDirectory(m_file.readFd(), m_directory, options));
    // A cancelled or untrusted result is dropped, and checkKept then checks for itself.
    if (!report->cancelled && report->directorySound()) {
        m_ahead = std::move(report);
    }
}

// The entries of the old archive that are checked now: those the plan keeps that were not checked before.
std::vector<bool> ArchiveHealth::toCheck(const UpdatePlan *plan) const
{
    std::vector<bool> only(m_checked.size());
    for (std::size_t i = 0; i < only.size(); ++i) {
        only[i] = !m_checked[i];
    }
    if (plan != nullptr) {
        for (const std::size_t i : plan->deleted) {
            only[i] = false;
        }
        for (const auto &change : plan->replaced) {
            only[change.first] = false;
        }
    }
    return only;
}

HealthVerdict ArchiveHealth::checkKept(std::string &reason, const UpdatePlan *plan)
{
    const std::size_t count = m_directory.entries.size();
    if (!m_file.exists() || count == 0) {
        return HealthVerdict::Sound;
    }
    if (m_checked.size() != count) {
        m_checked.assign(count, false);
        m_rawCrcs.assign(count, 0);
    }
    CheckOptions options = checkOptions();
    options.trustRawCrc = true;
    options.only = toCheck(plan);
    // Every entry still to check was checked earlier or is dropped by the plan, so nothing is
    // read.
    if (std::find(options.only.begin(), options.only.end(), true) == options.only.end()) {
        return HealthVerdict::Sound;
    }
    // What the check ahead found stands for the entries kept; an entry the plan writes anew needs no verdict.
    const std::unique_ptr<ArchiveReport> ahead = std::move(m_ahead);
    const ArchiveReport report =
        ahead != nullptr ? std::move(*ahead) : checkDirectory(m_file.readFd(), m_directory, options);
    if (report.cancelled) {
        return HealthVerdict::Cancelled;
    }
    if (!report.directorySound()) {
        reason = report.directoryProblem();
        return HealthVerdict::Damaged;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (options.only[i]) {
            // These marks persist, so a call after replanning skips this entry.
            m_checked[i] = true;
            m_rawCrcs[i] = report.rawCrcs[i];
        }
    }
    bool news = false;
    for (const DamagedEntry &damage : report.damaged) {
        if (options.only[damage.index]) {
            // emplace answers true only for an index not yet in m_damaged: damage at an index
            // already known leaves news false.
            news = m_damaged.emplace(damage.index, damage).second || news;
        }
    }
    return news ? HealthVerdict::NewDamage : HealthVerdict::Sound;
}

std::optional<std::uint32_t> ArchiveHealth::provenRawCrc(std::size_t index) const
{
    // For example, a stored kRawProven | 0x1234 gives 0x1234; without the kRawProven bit, or for a
    // damaged entry, nothing is proven.
    if (index >= m_rawCrcs.size() || (m_rawCrcs[index] & kRawProven) == 0 || m_damaged.contains(index)) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(m_rawCrcs[index]);
}

void ArchiveHealth::armReadBack(const UpdatePlan &plan, const ScanResult &scan)
{
    // The writer writes the old entries it keeps in their order, then the added ones.
    // both lists are sorted by entry index
    const auto replaced = [&plan](std::size_t i) {
        // Goes through entryOf, so the pairs of plan.replaced must be sorted by their first
        // member.
        return std::binary_search(plan.replaced.begin(), plan.replaced.end(), i,
                                  [](const auto &a, const auto &b) { return entryOf(a) < entryOf(b); });
    };
    std::vector<NewEntry> expected;
    expected.reserve(m_directory.entries.size() + plan.added.size());
    for (std::size_t i = 0; i < m_directory.entries.size(); ++i) {
        if (!std::binary_search(plan.deleted.begin(), plan.deleted.end(), i)) {
            // Kept old entries stay in their order; replaced ones carry the kWritten flag beside
            // their index.
            expected.push_back({replaced(i) ? i | NewEntry::kWritten : i});
        }
    }
    for (const std::size_t item : plan.added) {
        expected.push_back({item | NewEntry::kAdded});
    }
    // the names stay where they are: in the old directory and the scan, both kept until the next attempt
    const auto nameOf = [this, &scan](NewEntry entry) {
        const std::uint64_t index = entry.origin & ~NewEntry::kAdded;
        return (entry.origin & NewEntry::kAdded) == NewEntry::kAdded ? scan.nameOf(scan.items[index])
                                                                     : m_directory.nameOf(index);
    };
    // The previous attempt's read-back and hook go first; the hook holds a raw pointer into
    // m_carried, so it is cleared before m_carried is destroyed.
    m_readBack.reset();
    m_file.setOnInFile(nullptr);
    m_carried.reset();
    if (!m_directory.entries.empty()) {
        m_carried = std::make_unique<CarriedCheck>(m_file.writeFd(), m_directory);
        // Each end offset the file reports is passed on to the carried check.
        m_file.setOnInFile([carried = m_carried.get()](std::uint64_t end) { carried->written(end); });
    }
    m_readBack = std::make_unique<ReadBack>(m_file.readFd(), m_file.size(), std::move(expected), nameOf,
                                            m_damaged, checkOptions());
    m_readBack->setCarried(m_carried.get());
    m_file.setReadBack([this](int fd, std::uint64_t size) { return m_readBack->check(fd, size); });
}

HealthVerdict ArchiveHealth::readBackVerdict(std::string &reason)
{
    const ReadBackResult &result = m_readBack->result();
    switch (result.verdict) {
    case ReadBackVerdict::Accepted:
        return HealthVerdict::Sound;
    case ReadBackVerdict::Cancelled:
        return HealthVerdict::Cancelled;
    case ReadBackVerdict::WriteFault:
        reason = result.fault;
        return HealthVerdict::WriteFault;
    case ReadBackVerdict::NewDamage:
        break;
    }
    for (const auto &[index, damage] : result.newDamage) {
        // An index already known keeps its earlier record, since emplace does not overwrite.
        m_damaged.emplace(index, damage);
    }
    return HealthVerdict::NewDamage;
}

} // namespace winrar
