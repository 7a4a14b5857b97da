// Eight bytes, or four UTF-16 units, looked at in one step: the scans every run-log line passes through (the
// capture's line ends, its decoding, the shown text's check) run once for each of up to a million lines. Each
// test says only whether the word holds such a unit at all; which one is found byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace wordscan {

constexpr std::size_t kBytes = 8;
constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
constexpr std::uint64_t kByteTops = 0x8080808080808080ULL;
constexpr std::uint64_t kEachUnit = 0x0001000100010001ULL;
constexpr std::uint64_t kUnitTops = 0x8000800080008000ULL;

inline std::uint64_t load(const void *at)
{
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// A byte of 0x80 or more.
inline bool anyHighByte(std::uint64_t word)
{
    return (word & kByteTops) != 0;
}

// A byte below 32 (a control character); a byte of 0x80 or more is none.
inline bool anyControlByte(std::uint64_t word)
{
    return ((word - kEachByte * 32) & ~word & kByteTops) != 0;
}

// A UTF-16 unit in 0xD800..0xDFFF.
inline bool anySurrogate(std::uint64_t word)
{
    const std::uint64_t zeroWhereSurrogate = (word & (kEachUnit * 0xF800)) ^ (kEachUnit * 0xD800);
    return ((zeroWhereSurrogate - kEachUnit) & ~zeroWhereSurrogate & kUnitTops) != 0;
}

} // namespace wordscan
