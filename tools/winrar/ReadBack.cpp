#include "winrar/ReadBack.h"

#include "winrar/SystemText.h"

#include <algorithm>

namespace winrar {

bool ReadBack::refuse(ReadBackVerdict verdict, std::string fault)
{
    m_result.verdict = verdict;
    m_result.fault = std::move(fault);
    return false;
}

bool ReadBack::check(int fd, std::uint64_t size)
{
    m_result = {};
    const ArchiveReport report = checkArchive(fd, size, m_options);
    if (report.cancelled) {
        return refuse(ReadBackVerdict::Cancelled);
    }
    if (!report.directorySound()) {
        return refuse(ReadBackVerdict::WriteFault,
                      "das Inhaltsverzeichnis des neuen Archivs ist fehlerhaft (" +
                          report.directoryProblem() + ")");
    }
    const auto &entries = report.directory.entries;
    if (entries.size() != m_expected.size()) {
        return refuse(ReadBackVerdict::WriteFault, "das neue Archiv hat " + std::to_string(entries.size()) +
                                                       " statt " + std::to_string(m_expected.size()) +
                                                       " Einträge");
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name != m_expected[i].name) {
            return refuse(ReadBackVerdict::WriteFault,
                          "Eintrag " + printableName(m_expected[i].name) + " fehlt im neuen Archiv");
        }
    }
    std::vector<std::size_t> carried;
    for (const DamagedEntry &damage : report.damaged) {
        const NewEntry &expected = m_expected[damage.index];
        if (!expected.carriedFrom) {
            return refuse(ReadBackVerdict::WriteFault, "Eintrag " + printableName(expected.name) +
                                                           " ist im neuen Archiv fehlerhaft (" +
                                                           describeFault(damage.fault, damage.error) + ")");
        }
        if (!m_knownDamaged.contains(*expected.carriedFrom)) {
            carried.push_back(*expected.carriedFrom);
            DamagedEntry old = damage;
            old.index = *expected.carriedFrom;
            m_result.newDamage[old.index] = old;
        }
    }
    if (carried.empty()) {
        return true;
    }
    // Damage that the old archive does not have came from the writing.
    if (const std::vector<std::size_t> sound = soundInOld(carried); !sound.empty()) {
        const auto at = std::find_if(m_expected.begin(), m_expected.end(),
                                     [&](const NewEntry &e) { return e.carriedFrom == sound.front(); });
        return refuse(ReadBackVerdict::WriteFault,
                      "Eintrag " + printableName(at->name) + " ist im neuen Archiv fehlerhaft (" +
                          describeFault(m_result.newDamage[sound.front()].fault, 0) + ")");
    }
    return refuse(ReadBackVerdict::NewDamage);
}

std::vector<std::size_t> ReadBack::soundInOld(const std::vector<std::size_t> &carried)
{
    CheckOptions options = m_options;
    options.only.assign(static_cast<std::size_t>(*std::max_element(carried.begin(), carried.end())) + 1,
                        false);
    for (const std::size_t index : carried) {
        options.only[index] = true;
    }
    const ArchiveReport old = m_oldFd >= 0 ? checkArchive(m_oldFd, m_oldSize, options) : ArchiveReport{};
    std::vector<std::size_t> sound;
    for (const std::size_t index : carried) {
        const bool damaged = std::any_of(old.damaged.begin(), old.damaged.end(),
                                         [&](const DamagedEntry &d) { return d.index == index; });
        if (!damaged) {
            sound.push_back(index);
        }
    }
    return sound;
}

} // namespace winrar
