#include "winrar/ArchiveHealth.h"

namespace winrar {

HealthVerdict ArchiveHealth::readDirectory(std::size_t entryCount, std::string &reason)
{
    if (!m_file.exists()) {
        m_directory = {};
        return HealthVerdict::Sound;
    }
    m_directory = winrar::readDirectory(m_file.readFd(), m_file.size());
    if (!m_directory.ok) {
        reason = m_directory.problem;
        return HealthVerdict::Damaged;
    }
    if (m_directory.entries.size() != entryCount) {
        reason = "die Zahl der Einträge ist unklar";
        return HealthVerdict::Damaged;
    }
    // libzip cuts a name at a NUL byte, so such an entry could not be carried over as it is
    for (const DirectoryEntry &entry : m_directory.entries) {
        if (entry.name.find('\0') != std::string::npos) {
            reason = "ein Name enthält ein NUL-Zeichen";
            return HealthVerdict::Damaged;
        }
    }
    // Where each entry's data lies (its local header read, not its data): entries that share bytes make the
    // whole directory untrustworthy.
    CheckOptions placesOnly = checkOptions();
    placesOnly.only.assign(m_directory.entries.size(), false);
    const ArchiveReport report = checkArchive(m_file.readFd(), m_file.size(), placesOnly);
    if (report.cancelled) {
        return HealthVerdict::Cancelled;
    }
    if (!report.directorySound()) {
        reason = report.directoryProblem();
        return HealthVerdict::Damaged;
    }
    for (const DamagedEntry &damage : report.damaged) {
        m_damaged.emplace(damage.index, damage);
    }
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

HealthVerdict ArchiveHealth::checkKept(std::string &reason)
{
    if (m_keptChecked || !m_file.exists()) {
        return HealthVerdict::Sound;
    }
    const ArchiveReport report = checkArchive(m_file.readFd(), m_file.size(), checkOptions());
    if (report.cancelled) {
        return HealthVerdict::Cancelled;
    }
    m_keptChecked = true;
    if (!report.directorySound()) {
        reason = report.directoryProblem();
        return HealthVerdict::Damaged;
    }
    bool news = false;
    for (const DamagedEntry &damage : report.damaged) {
        news = m_damaged.emplace(damage.index, damage).second || news;
    }
    return news ? HealthVerdict::NewDamage : HealthVerdict::Sound;
}

void ArchiveHealth::armReadBack(const UpdatePlan &plan, const std::vector<SourceItem> &items)
{
    // libzip writes the entries it keeps in their order, then the added ones.
    const std::set<std::size_t> deleted(plan.deleted.begin(), plan.deleted.end());
    std::set<std::size_t> replaced;
    for (const auto &change : plan.replaced) {
        replaced.insert(change.first);
    }
    std::vector<NewEntry> expected;
    expected.reserve(m_directory.entries.size() + plan.added.size());
    for (std::size_t i = 0; i < m_directory.entries.size(); ++i) {
        if (!deleted.contains(i)) {
            expected.push_back({m_directory.entries[i].name,
                                replaced.contains(i) ? std::nullopt : std::optional<std::size_t>(i)});
        }
    }
    for (const std::size_t item : plan.added) {
        expected.push_back({items[item].name, std::nullopt});
    }
    m_readBack = std::make_unique<ReadBack>(m_file.readFd(), m_file.size(), std::move(expected), m_damaged,
                                            checkOptions());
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
        m_damaged.emplace(index, damage);
    }
    return HealthVerdict::NewDamage;
}

} // namespace winrar
