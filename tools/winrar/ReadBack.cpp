#include "winrar/ReadBack.h"

#include "winrar/SystemText.h"

#include <algorithm>
#include <libdeflate.h>

namespace winrar {

bool ReadBack::refuse(ReadBackVerdict verdict, std::string fault)
{
    m_result.verdict = verdict;
    m_result.fault = std::move(fault);
    return false;
}

bool ReadBack::tailAsWritten(int fd, std::uint64_t size) const
{
    if (!m_tail) {
        return true;
    }
    const auto [offset, expected] = *m_tail;
    if (offset > size) {
        return false;
    }
    std::vector<unsigned char> buffer(std::min<std::uint64_t>(size - offset, 1 << 20));
    std::uint32_t crc = 0;
    for (std::uint64_t at = offset; at < size;) {
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
        if (!preadExact(fd, at, buffer.data(), length)) {
            return false;
        }
        crc = libdeflate_crc32(crc, buffer.data(), length);
        at += length;
    }
    return crc == expected;
}

bool ReadBack::check(int fd, std::uint64_t size)
{
    m_result = {};
    if (m_carried != nullptr) {
        m_carried->finish(size);
    }
    if (!tailAsWritten(fd, size)) {
        return refuse(ReadBackVerdict::WriteFault,
                      "das Inhaltsverzeichnis des neuen Archivs weicht vom geschriebenen ab");
    }
    // The names are compared batch by batch, before each batch is checked.
    std::size_t missing = m_expected.size();
    const auto sameNames = [&](std::size_t first, const ZipDirectory &batch) {
        for (std::size_t i = 0; i < batch.entries.size(); ++i) {
            if (first + i >= m_expected.size() || batch.nameOf(i) != m_nameOf(m_expected[first + i])) {
                missing = std::min(first + i, m_expected.size() - 1);
                return false;
            }
        }
        return true;
    };
    // Entries written in this run are decompressed, and their raw CRC fields must match their bytes; an entry
    // carried over is vouched for by the field it got from the check of the old archive, held to its bytes
    // here or, while the archive was written, by the carried check (then only its place is taken over).
    CheckOptions options = m_options;
    options.trustRawCrc = true;
    options.rawMustMatch = true;
    options.decompressAnyway = [this](std::size_t index) {
        return index >= m_expected.size() || !m_expected[index].carriedFrom();
    };
    if (m_carried != nullptr) {
        options.checkedBefore = [this](std::size_t index,
                                       const DirectoryEntry &entry) -> std::optional<std::uint64_t> {
            const std::optional<std::size_t> old =
                index < m_expected.size() ? m_expected[index].carriedFrom() : std::nullopt;
            return old ? m_carried->vouchedEnd(index, *old, entry) : std::nullopt;
        };
    }
    const ArchiveReport report = checkArchiveInOrder(fd, size, options, sameNames);
    if (report.cancelled) {
        return refuse(ReadBackVerdict::Cancelled);
    }
    if (!report.directorySound()) {
        return refuse(ReadBackVerdict::WriteFault,
                      "das Inhaltsverzeichnis des neuen Archivs ist fehlerhaft (" +
                          report.directoryProblem() + ")");
    }
    if (report.count != m_expected.size()) {
        return refuse(ReadBackVerdict::WriteFault, "das neue Archiv hat " + std::to_string(report.count) +
                                                       " statt " + std::to_string(m_expected.size()) +
                                                       " Einträge");
    }
    if (missing < m_expected.size()) {
        return refuse(ReadBackVerdict::WriteFault,
                      "Eintrag " + printableName(m_nameOf(m_expected[missing])) + " fehlt im neuen Archiv");
    }
    // Entries the writing made: any fault is its own. Entries carried over: compared with the old archive.
    std::vector<Suspect> suspects;
    for (const DamagedEntry &damage : report.damaged) {
        suspects.push_back({damage, false});
    }
    for (const std::size_t index : report.unchecked) {
        suspects.push_back({{index, EntryFault::Unchecked, 0}, true});
    }
    for (Suspect &suspect : suspects) {
        const NewEntry &expected = m_expected[suspect.damage.index];
        if (!expected.carriedFrom()) {
            return refuse(ReadBackVerdict::WriteFault, faultLine(expected, suspect.damage));
        }
        suspect.old = *expected.carriedFrom();
    }
    std::erase_if(suspects, [&](const Suspect &s) { return !s.unchecked && m_knownDamaged.contains(s.old); });
    return suspects.empty() || judgeCarried(suspects);
}

std::string ReadBack::faultLine(const NewEntry &entry, const DamagedEntry &damage) const
{
    return "Eintrag " + printableName(m_nameOf(entry)) + " ist im neuen Archiv fehlerhaft (" +
           describeFault(damage.fault, damage.error) + ")";
}

// A carried-over entry must be as it was in the old archive: damaged there too (news to plan again with), or
// there too beyond the check. Anything else came from the writing.
bool ReadBack::judgeCarried(const std::vector<Suspect> &suspects)
{
    CheckOptions options = m_options;
    std::size_t highest = 0;
    for (const Suspect &suspect : suspects) {
        highest = std::max(highest, suspect.old);
    }
    options.only.assign(highest + 1, false);
    for (const Suspect &suspect : suspects) {
        options.only[suspect.old] = true;
    }
    const ArchiveReport old = m_oldFd >= 0 ? checkArchive(m_oldFd, m_oldSize, options) : ArchiveReport{};
    const auto unchecked = [&](std::size_t index) {
        return std::find(old.unchecked.begin(), old.unchecked.end(), index) != old.unchecked.end();
    };
    const auto damaged = [&](std::size_t index) {
        return std::any_of(old.damaged.begin(), old.damaged.end(),
                           [&](const DamagedEntry &d) { return d.index == index; });
    };
    for (const Suspect &suspect : suspects) {
        if (suspect.unchecked ? !unchecked(suspect.old) : !damaged(suspect.old)) {
            return refuse(ReadBackVerdict::WriteFault,
                          faultLine(m_expected[suspect.damage.index], suspect.damage));
        }
        if (!suspect.unchecked) {
            DamagedEntry known = suspect.damage;
            known.index = suspect.old;
            m_result.newDamage[known.index] = known;
        }
    }
    return m_result.newDamage.empty() || refuse(ReadBackVerdict::NewDamage);
}

} // namespace winrar
