// Whether one entry's data is what the central directory promises: its local header, where its data lies,
// and the data itself decompressed and measured (size and CRC-32). Small entries are decompressed whole
// with libdeflate, large ones streamed through zlib in fixed pieces, so memory stays bounded whatever sizes
// a directory claims.
#pragma once

#include "winrar/ZipDirectory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace winrar {

enum class EntryFault {
    None,
    Unchecked,   // encrypted, or a compression method other than stored and deflate
    LocalHeader, // no local header at the entry's offset, or one for another name
    Outside,     // the data reaches into the central directory or past it
    Data,        // the compressed data cannot be decompressed
    Size,        // more or fewer bytes than the directory says
    Crc,         // the CRC-32 differs from the directory's
    Read,        // the archive could not be read (error holds errno)
};

struct EntryVerdict {
    EntryFault fault = EntryFault::None;
    int error = 0;
    std::uint64_t end = 0;    // end of the entry's data; 0 when its local header could not be read
    bool rawMeasured = false; // all the entry's compressed bytes were read:
    std::uint32_t rawCrc = 0; // their CRC-32
};

// How far an entry is checked.
enum class CheckDepth {
    Place, // its local header and where its data lies
    Raw,   // and its compressed bytes against its raw CRC field; decompressed where the field cannot vouch
    Full,  // and its data decompressed and measured
};

// A German description of a fault ("CRC-Fehler").
std::string describeFault(EntryFault fault, int error);

// Checks entries one at a time; one per thread.
class EntryChecker {
public:
    // readAhead: for an archive that nobody writes while it is checked, a small entry is read with up to this
    // many bytes after it, from which the entries next to it are then checked without reading again.
    explicit EntryChecker(std::size_t readAhead = 0);
    ~EntryChecker();
    EntryChecker(const EntryChecker &) = delete;
    EntryChecker &operator=(const EntryChecker &) = delete;

    // Checks entry (named name) of the archive open at fd; its data must end at or before dataLimit (the
    // central directory's offset).
    EntryVerdict check(int fd, const DirectoryEntry &entry, std::string_view name, std::uint64_t dataLimit,
                       CheckDepth depth = CheckDepth::Full);

    // For the entries checked next: reads ahead no further than end (where they end), and in a check of
    // places only when headersAlong (they are so small that copying the bytes between their headers costs
    // less than a read for each).
    void readAheadUpTo(std::uint64_t end, bool headersAlong)
    {
        m_aheadEnd = end;
        m_headersAlong = headersAlong;
    }

    // Entries up to this size (both compressed and not) are decompressed whole.
    static constexpr std::uint64_t kWholeLimit = 4u << 20;

private:
    // The bytes [start, start + length) of the archive when the last read of a local header took them along.
    const unsigned char *held(std::uint64_t start, std::uint64_t length) const;
    std::size_t readLength(const DirectoryEntry &entry, std::size_t want, bool headerOnly,
                           std::uint64_t dataLimit) const;
    bool measureRaw(int fd, std::uint64_t start, std::uint64_t length, EntryVerdict &verdict);
    EntryVerdict checkWhole(int fd, const DirectoryEntry &entry, std::uint64_t start, EntryVerdict verdict);
    EntryVerdict checkStreamed(int fd, const DirectoryEntry &entry, std::uint64_t start,
                               EntryVerdict verdict);

    struct Decompressors;
    std::unique_ptr<Decompressors> m_state;
    std::size_t m_readAhead;
    std::uint64_t m_aheadEnd = UINT64_MAX;
    bool m_headersAlong = false;
    std::vector<unsigned char> m_head; // the last local header read, and what came along with it
    std::uint64_t m_heldAt = 0;
    std::size_t m_held = 0;
    std::vector<unsigned char> m_in;
    std::vector<unsigned char> m_out;
};

} // namespace winrar
