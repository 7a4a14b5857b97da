/*
 * Converts modification times between Unix seconds and the two forms ZIP entries keep: the
 * extended timestamp field's signed 32-bit seconds and the packed DOS date and time in local time.
 * The comparisons clamp a file's time the way the encoder does, so an entry made from a file is
 * not seen as older than that file.
 */
#include "winrar/ZipTime.h"

#include <algorithm>
#include <ctime>
#include <limits>

namespace winrar {
namespace {

std::int64_t clampToField(std::int64_t seconds)
{
    return std::clamp<std::int64_t>(seconds, std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max());
}

} // namespace

std::string encodeExtendedTimestamp(std::int64_t mtime)
{
    // Clamped first, then stored as two's complement: -1 gives bytes ff ff ff ff, and
    // 3,000,000,000 is stored as 2,147,483,647.
    const auto value = static_cast<std::uint32_t>(static_cast<std::int32_t>(clampToField(mtime)));
    std::string data(5, '\0');
    data[0] = 0x01; // modification time present
    for (int i = 0; i < 4; ++i) {
        data[static_cast<std::size_t>(1 + i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return data;
}

std::optional<std::int64_t> decodeExtendedTimestamp(const std::uint8_t *data, std::size_t length)
{
    // Needs the flag byte with bit 0 set and four bytes after it; any further data is ignored.
    if (data == nullptr || length < 5 || (data[0] & 0x01) == 0) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | data[1 + i];
    }
    return static_cast<std::int32_t>(value);
}

std::uint32_t dosTimeOf(std::int64_t seconds)
{
    const auto time = static_cast<time_t>(seconds);
    struct tm local {};
    if (localtime_r(&time, &local) == nullptr || local.tm_year < 80) {
        return (1u << 5 | 1u) << 16; // 1980-01-01 00:00
    }
    if (local.tm_year > 207) {
        // The last time the fields hold: 2107-12-31 23:59:58.
        return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
    }
    // Bits: year since 1980 at 25-31, month 21-24, day 16-20, hour 11-15, minute 5-10, halved
    // seconds 0-4. A time at :45 stores 22, which reads back as :44.
    const auto date =
        static_cast<std::uint32_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    const auto clock = static_cast<std::uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    return date << 16 | clock;
}

std::int64_t unixTimeOfDos(std::uint32_t dosTime)
{
    struct tm local {};
    local.tm_year = static_cast<int>((dosTime >> 25) & 0x7f) + 80;
    local.tm_mon = static_cast<int>((dosTime >> 21) & 0x0f) - 1;
    local.tm_mday = static_cast<int>((dosTime >> 16) & 0x1f);
    local.tm_hour = static_cast<int>((dosTime >> 11) & 0x1f);
    local.tm_min = static_cast<int>((dosTime >> 5) & 0x3f);
    local.tm_sec = static_cast<int>((dosTime & 0x1f) * 2);
    // -1 lets mktime decide whether daylight saving time applies.
    local.tm_isdst = -1;
    return mktime(&local);
}

bool isNewer(std::int64_t fileSeconds, ArchivedTime archived)
{
    if (archived.exact) {
        return clampToField(fileSeconds) > archived.seconds;
    }
    // A DOS time trails the file by up to one second, so only a larger gap counts: file 45 against
    // DOS 44 is not newer, but 46 is.
    return fileSeconds > archived.seconds + 1;
}

bool isOlder(std::int64_t fileSeconds, ArchivedTime archived)
{
    return archived.exact && clampToField(fileSeconds) < archived.seconds;
}

} // namespace winrar
