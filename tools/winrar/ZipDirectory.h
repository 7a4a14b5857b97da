// The central directory of a ZIP archive as the archiver reads it for its checks: where each entry's data
// lies and what the directory promises about it (method, sizes, CRC-32). Every count, size and offset is
// checked against the file before it is used, so a hostile or damaged archive gives a reason, never a crash
// or an allocation beyond the file's own size.
#pragma once

#include "winrar/CentralRecords.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace winrar {

// One entry, in few bytes: a directory may hold millions. Its name lies in the directory's arena.
struct DirectoryEntry {
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t nameLength = 0;
    std::uint32_t dosTime = 0; // time and date fields as one number
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localOffset = 0;
    std::uint64_t nameAt = 0;      // in ZipDirectory::names
    std::int32_t extendedTime = 0; // the modification time of an extended timestamp field,
    bool hasExtendedTime = false;  // when the central record has one
    bool hasRawCrc = false;        // the central record has a raw CRC field of the right length
    bool hasNanos = false;         // the central record has a nanoseconds field of the right length
    std::uint32_t rawCrc = 0;      // its value: the CRC-32 of the entry's compressed bytes
    std::uint32_t nanos = 0;       // its value
};

struct ZipDirectory {
    bool ok = false;
    bool notZip = false;         // no end record at all: the file is no ZIP archive
    std::string problem;         // German, when not ok
    std::uint64_t start = 0;     // offset of the central directory: every entry's data ends before it
    std::uint64_t endRecord = 0; // offset of the end record: the archive's comment follows it
    std::vector<DirectoryEntry> entries;
    std::string names; // every entry's name (raw bytes), one after the other

    std::string_view nameOf(const DirectoryEntry &entry) const
    {
        return {names.data() + entry.nameAt, entry.nameLength};
    }
    std::string_view nameOf(std::size_t index) const { return nameOf(entries[index]); }
};

// Reads the directory of the archive open at fd, which is size bytes long (single-disk archives, ZIP64
// included). Read errors are reported as problems too.
ZipDirectory readDirectory(int fd, std::uint64_t size);

// Where the central directory is, as the end records say.
struct DirectoryPlace {
    std::uint64_t count = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t end = 0;       // where the end records begin: the directory must end exactly there
    std::uint64_t endRecord = 0; // where the plain end record is (its comment follows it to the file's end)
};

// The same directory read a batch of entries at a time, so that one of any length is gone through in little
// memory.
class DirectoryBatches {
public:
    DirectoryBatches(int fd, std::uint64_t size);
    // False when the directory cannot be found or read: failure() says why.
    bool ok() const { return m_failure.problem.empty() && !m_failure.notZip; }
    const ZipDirectory &failure() const { return m_failure; }
    std::uint64_t count() const { return m_place.count; }
    std::uint64_t start() const { return m_place.offset; }
    std::uint64_t endRecord() const { return m_place.endRecord; }

    // The next up to `most` entries into batch (its entries and names replaced, start set); false at the end,
    // or with failure() set when an entry is damaged.
    bool next(ZipDirectory &batch, std::size_t most);

private:
    DirectoryPlace m_place;
    ZipDirectory m_failure;
    std::uint64_t m_done = 0;
    CentralRecords m_records;
};

// Record layout shared by the readers.
inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::uint16_t kZip64ExtraId = 0x0001;
// The archiver's own field in a central record (an ID that the registry of extra fields leaves to third
// parties and that none has claimed): four bytes, the CRC-32 of the entry's compressed bytes as they lie in
// the archive. The archiver writes it only for an entry whose bytes it has seen decompress to the entry's
// CRC-32, so a later check whose bytes still give the same CRC-32 need not decompress them again. A field of
// any other length counts as absent.
inline constexpr std::uint16_t kRawCrcExtraId = 0x5343;
inline constexpr std::size_t kRawCrcFieldSize = 4;
// The archiver's second field: four bytes, the nanoseconds of the modification time of the file that an entry
// was packed from, as the walk saw it. The entry's own times hold whole seconds; a file written again within
// that second keeps size and second, but not the nanoseconds, and the next update packs it again (as the copy
// copies it again). Also a field of any other length counts as absent.
inline constexpr std::uint16_t kNanosecondsExtraId = 0x5354;
inline constexpr std::size_t kNanosecondsFieldSize = 4;

// Little-endian fields of ZIP records.
inline std::uint16_t le16(const unsigned char *p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t le32(const unsigned char *p)
{
    return static_cast<std::uint32_t>(le16(p)) | static_cast<std::uint32_t>(le16(p + 2)) << 16;
}
inline std::uint64_t le64(const unsigned char *p)
{
    return static_cast<std::uint64_t>(le32(p)) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
}

// Reads exactly length bytes at offset; false when the file is shorter or the read fails (errno then set,
// or 0 for a short file).
bool preadExact(int fd, std::uint64_t offset, void *buffer, std::size_t length);

} // namespace winrar
