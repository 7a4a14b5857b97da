// The records the archiver writes, byte for byte: the local header and central record of an entry it makes,
// a carried-over entry's central record at its new offset, and the end records (ZIP64 ones when a count, size
// or offset needs them). Pure functions over bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace winrar {

inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
inline constexpr std::uint32_t kCentralRecordSignature = 0x02014b50;
inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflated = 8;
inline constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr std::uint16_t kFlagUtf8 = 0x0800;
inline constexpr std::uint64_t kMax32 = 0xffffffff;

// An entry the archiver writes. Sizes and CRC are the final ones for the central record; the local header
// takes them as known when it is written (zero before the data, then patched).
struct EntryRecord {
    std::string_view name;  // raw bytes
    std::uint32_t mode = 0; // st_mode
    std::int64_t mtime = 0;
    std::uint16_t method = kMethodStored;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;            // of the local header
    bool localZip64 = false;             // the local header carries a ZIP64 field (its sizes may reach 4 GiB)
    std::optional<std::uint32_t> rawCrc; // CRC-32 of the compressed bytes, for the central record's field
    std::optional<std::uint32_t> nanos;  // of the file's time at the walk, for the central record's field
};

// The general-purpose flags of a name: UTF-8 for a valid UTF-8 name that is not plain ASCII.
std::uint16_t nameFlags(std::string_view name);

// The local header of an entry with its name and extra fields.
std::string localHeader(const EntryRecord &entry);

// The central record of an entry.
void appendCentralRecord(std::string &out, const EntryRecord &entry);

// The central record `record` (a whole, sound record as read from an archive) of an entry now at offset:
// its ZIP64 field rewritten for the values that need it, its raw CRC field set to rawCrc (none without one),
// everything else as it was.
bool appendMovedCentralRecord(std::string &out, std::string_view record, std::uint64_t offset,
                              std::optional<std::uint32_t> rawCrc);

// The end records after a central directory of count records, size bytes at offset, with the archive's
// comment (at most 65,535 bytes).
std::string endRecords(std::uint64_t count, std::uint64_t size, std::uint64_t offset,
                       std::string_view comment = {});

// The whole size of the central record starting at record (46 bytes at least must be there).
std::size_t centralRecordSize(const unsigned char *record);

} // namespace winrar
