// The read-back of a newly written archive before it replaces the old one: every entry written anew
// decompressed and its CRC-32 compared, and its raw CRC field held to its bytes; an entry carried over with a
// raw CRC field (given only to entries the update found sound) counts as read back when the field matches
// its bytes, and is decompressed otherwise. A damaged entry that the update wrote, or
// one it carried over from a sound original, means the writing failed, and the new archive is refused. An
// entry that was damaged in the old archive already is no fault of the writing: when the update knew of the
// damage it is accepted, otherwise refused as news, so that the update can be planned again with it known
// (and the entry repaired where its file is still there).
#pragma once

#include "winrar/ArchiveCheck.h"
#include "winrar/CarriedCheck.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace winrar {

// An entry the new archive must hold, in its order, in eight bytes: the index of an old entry copied over as
// it was, or one that was written (an old entry's index with kWritten, an added item's with kAdded).
struct NewEntry {
    static constexpr std::uint64_t kWritten = std::uint64_t{1} << 63;
    static constexpr std::uint64_t kAdded = kWritten | std::uint64_t{1} << 62;
    std::uint64_t origin = 0;

    std::optional<std::size_t> carriedFrom() const
    {
        return (origin & kWritten) == 0 ? std::optional<std::size_t>(origin) : std::nullopt;
    }
};

// The name (raw bytes) of an entry the new archive must hold.
using NewEntryName = std::function<std::string_view(NewEntry)>;

enum class ReadBackVerdict { Accepted, WriteFault, NewDamage, Cancelled };

struct ReadBackResult {
    ReadBackVerdict verdict = ReadBackVerdict::Accepted;
    std::string fault;                             // German, for WriteFault
    std::map<std::size_t, DamagedEntry> newDamage; // old index -> its damage, for NewDamage
};

class ReadBack {
public:
    // oldFd/oldSize: the old archive (-1 when there is none); knownDamaged: old entries known to be damaged.
    ReadBack(int oldFd, std::uint64_t oldSize, std::vector<NewEntry> expected, NewEntryName nameOf,
             const std::map<std::size_t, DamagedEntry> &knownDamaged, CheckOptions options)
        : m_oldFd(oldFd), m_oldSize(oldSize), m_expected(std::move(expected)), m_nameOf(std::move(nameOf)),
          m_knownDamaged(knownDamaged), m_options(std::move(options))
    {
    }

    // The new archive's bytes from offset to its end (directory and end records) must have this CRC-32.
    void expectTail(std::uint64_t offset, std::uint32_t crc) { m_tail = {offset, crc}; }

    // The check of the carried entries done while the archive was written (none: every entry is read here).
    void setCarried(CarriedCheck *carried) { m_carried = carried; }

    // Checks the new archive open at fd, size bytes long; true when it may replace the old one.
    bool check(int fd, std::uint64_t size);
    const ReadBackResult &result() const { return m_result; }

private:
    // An entry found damaged or beyond the check in the new archive.
    struct Suspect {
        DamagedEntry damage; // index: in the new archive
        bool unchecked = false;
        std::size_t old = 0; // index in the old archive, for one carried over
    };

    bool refuse(ReadBackVerdict verdict, std::string fault = {});
    std::string faultLine(const NewEntry &entry, const DamagedEntry &damage) const;
    bool judgeCarried(const std::vector<Suspect> &suspects);
    bool tailAsWritten(int fd, std::uint64_t size) const;

    int m_oldFd;
    std::uint64_t m_oldSize;
    std::vector<NewEntry> m_expected;
    NewEntryName m_nameOf;
    const std::map<std::size_t, DamagedEntry> &m_knownDamaged;
    CheckOptions m_options;
    std::optional<std::pair<std::uint64_t, std::uint32_t>> m_tail;
    CarriedCheck *m_carried = nullptr;
    ReadBackResult m_result;
};

} // namespace winrar
