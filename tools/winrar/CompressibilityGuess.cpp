#include "winrar/CompressibilityGuess.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace winrar {
namespace {

constexpr std::size_t kMinSample = 512;
constexpr std::size_t kMaxSample = 4096;

// Counts of each byte value, in four tables so that runs of one value do not wait on the same counter.
class ByteCounts {
public:
    void add(const std::uint8_t *data, std::size_t n)
    {
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            ++m_counts[0][data[i]];
            ++m_counts[1][data[i + 1]];
            ++m_counts[2][data[i + 2]];
            ++m_counts[3][data[i + 3]];
        }
        for (; i < n; ++i) {
            ++m_counts[0][data[i]];
        }
        m_total += n;
    }

    // Whether two bytes drawn at random are equal no more often than tenths/10 times as often as for evenly
    // spread values. The count of equal pairs, sum c(c-1), estimates that chance without bias even on a short
    // sample.
    bool spreadWithin(std::uint64_t tenths) const
    {
        std::uint64_t equalPairs = 0;
        for (std::size_t v = 0; v < 256; ++v) {
            const std::uint64_t c =
                std::uint64_t{m_counts[0][v]} + m_counts[1][v] + m_counts[2][v] + m_counts[3][v];
            if (c > 1) {
                equalPairs += c * (c - 1);
            }
        }
        return equalPairs * 256 * 10 <= std::uint64_t{m_total} * (m_total - 1) * tenths;
    }

private:
    std::array<std::array<std::uint16_t, 256>, 4> m_counts{};
    std::size_t m_total = 0;
};

// Evenly spread within a tenth: deflate's Huffman codes then save under 2%. Text and records fail far beyond
// that on their first 512 bytes, where the count stops for them.
bool evenlySpread(const std::uint8_t *data, std::size_t n)
{
    ByteCounts counts;
    counts.add(data, kMinSample);
    if (!counts.spreadWithin(15)) {
        return false;
    }
    counts.add(data + kMinSample, n - kMinSample);
    return counts.spreadWithin(11);
}

std::uint64_t load64(const std::uint8_t *p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Whether less than 3% of the sample repeats an earlier run of bytes: deflate's matches then have nearly
// nothing to take. Every place goes into a small table of the last place with the same hash of its eight
// bytes, and every eighth place is looked up there. A repeated run of 15 bytes or more is missed only where a
// later place took its slot, and runs long enough to matter span several lookups; shorter runs save deflate
// little.
bool fewRepeats(const std::uint8_t *data, std::size_t n)
{
    constexpr unsigned kHashBits = 12;
    std::array<std::uint16_t, 1u << kHashBits> last{}; // place + 1; 0 is empty
    std::size_t repeated = 0;
    std::size_t nextLookup = 0;
    for (std::size_t i = 0; i + 8 <= n; ++i) {
        const std::uint64_t word = load64(data + i);
        const auto hash = static_cast<std::size_t>((word * 0x9E3779B97F4A7C15u) >> (64 - kHashBits));
        if (i == nextLookup) {
            nextLookup = i + 8;
            const std::size_t earlier = last[hash];
            if (earlier != 0 && load64(data + earlier - 1) == word) {
                std::size_t length = 8;
                while (i + length < n && data[earlier - 1 + length] == data[i + length]) {
                    ++length;
                }
                repeated += length;
                if (repeated * 32 >= n) {
                    return false;
                }
                nextLookup = i + length;
            }
        }
        last[hash] = static_cast<std::uint16_t>(i + 1);
    }
    return true;
}

} // namespace

bool looksIncompressible(const std::uint8_t *data, std::size_t length)
{
    if (length < kMinSample) {
        return false;
    }
    const std::size_t n = std::min(length, kMaxSample);
    return evenlySpread(data, n) && fewRepeats(data, n);
}

} // namespace winrar
