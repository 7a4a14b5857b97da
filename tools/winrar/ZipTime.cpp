#include "winrar/ZipTime.h"

#include <algorithm>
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
    if (data == nullptr || length < 5 || (data[0] & 0x01) == 0) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | data[1 + i];
    }
    return static_cast<std::int32_t>(value);
}

bool isNewer(std::int64_t fileSeconds, ArchivedTime archived)
{
    if (archived.exact) {
        return clampToField(fileSeconds) > archived.seconds;
    }
    return fileSeconds > archived.seconds + 1;
}

} // namespace winrar
