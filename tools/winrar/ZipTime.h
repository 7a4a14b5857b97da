// Modification times in ZIP entries: the extended timestamp field (whole seconds, UTC) beside the DOS time
// (two-second steps, local time), and the rule that decides whether a file is newer than its archived copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace winrar {

constexpr std::uint16_t kExtendedTimestampId = 0x5455;

// The time an archive entry records.
struct ArchivedTime {
    std::int64_t seconds = 0; // Unix time
    bool exact = false;       // from the extended timestamp field; false: from the DOS time alone
};

// The data of an extended timestamp field that holds only the modification time (5 bytes). Times outside the
// field's signed 32-bit range are clamped to it.
std::string encodeExtendedTimestamp(std::int64_t mtime);

// The modification time of an extended timestamp field, when the field holds one.
std::optional<std::int64_t> decodeExtendedTimestamp(const std::uint8_t *data, std::size_t length);

// The DOS time and date (time in the low half) of a Unix time, in local time as readers show it; times
// before 1980 and after 2107 are clamped to the first and last the fields hold.
std::uint32_t dosTimeOf(std::int64_t seconds);

// The Unix time of a DOS time and date, read as local time.
std::int64_t unixTimeOfDos(std::uint32_t dosTime);

// True when a file with this modification time (whole seconds) is newer than the archived copy. An entry
// written from the same file is never older: the DOS time is rounded down to two seconds, the extended field
// is clamped the same way the comparison clamps.
bool isNewer(std::int64_t fileSeconds, ArchivedTime archived);

// True when the exact archived time is later than the file's (an earlier version put back). A file time
// beyond the extended field's range counts as the field's end, as it was written: a file of 2040 is not older
// than its entry's 2038.
bool isOlder(std::int64_t fileSeconds, ArchivedTime archived);

} // namespace winrar
