// Helpers of the fuzz targets: the input taken apart into strings, and a scratch folder in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The input split at NUL bytes.
inline std::vector<std::string> splitAtNul(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            parts.emplace_back();
        } else {
            parts.back() += static_cast<char>(data[i]);
        }
    }
    return parts;
}

// A folder of this process for the targets that need files: in memory where the system has /dev/shm.
const std::string &scratchFolder();

// Stops the run with a message when an invariant does not hold: libFuzzer keeps the input that did it.
[[noreturn]] void broken(std::string_view what);

inline void require(bool holds, std::string_view what)
{
    if (!holds) {
        broken(what);
    }
}

} // namespace fuzz
