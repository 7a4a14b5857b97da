#include "winrar/DeflateBlocks.h"

#include <array>

namespace winrar {
namespace {

// Reads bits lowest first. Past the end it reads zeros, and overrun() tells; it never touches a byte outside
// the data.
class BitReader {
public:
    BitReader(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}

    std::size_t position() const { return m_next * 8 - m_count; }
    bool overrun() const { return position() > m_size * 8; }

    // At most 32 bits.
    std::uint32_t peek(unsigned n)
    {
        while (m_count <= 56) {
            const std::uint64_t byte = m_next < m_size ? m_data[m_next] : 0;
            m_bits |= byte << m_count;
            ++m_next;
            m_count += 8;
        }
        return static_cast<std::uint32_t>(m_bits & ((std::uint64_t{1} << n) - 1));
    }
    void skip(unsigned n)
    {
        m_bits >>= n;
        m_count -= n;
    }
    std::uint32_t take(unsigned n)
    {
        const std::uint32_t value = peek(n);
        skip(n);
        return value;
    }
    void alignToByte() { skip(m_count % 8); }
    // Moves on by whole bytes from a byte boundary; false when that leaves the data.
    bool skipBytes(std::size_t n)
    {
        const std::size_t target = position() / 8 + n;
        if (target > m_size) {
            return false;
        }
        m_next = target;
        m_bits = 0;
        m_count = 0;
        return true;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_next = 0; // next byte to load
    std::uint64_t m_bits = 0;
    unsigned m_count = 0; // bits loaded and not consumed
};

constexpr unsigned kMaxCodeBits = 15;

// A canonical Huffman code as a table indexed by the next maxBits bits: symbol << 4 | code length, 0 where
// no code starts.
struct Huffman {
    std::vector<std::uint16_t> table;
    unsigned maxBits = 1;

    // false for an over-subscribed code; an incomplete one is kept and fails where its gaps are read.
    bool build(const std::uint8_t *lengths, std::size_t count)
    {
        std::array<unsigned, kMaxCodeBits + 1> perLength{};
        for (std::size_t s = 0; s < count; ++s) {
            ++perLength[lengths[s]];
        }
        perLength[0] = 0;
        std::array<unsigned, kMaxCodeBits + 1> next{};
        long left = 1;
        unsigned code = 0;
        maxBits = 1;
        for (unsigned bits = 1; bits <= kMaxCodeBits; ++bits) {
            left = left * 2 - perLength[bits];
            if (left < 0) {
                return false;
            }
            code = (code + perLength[bits - 1]) << 1;
            next[bits] = code;
            maxBits = perLength[bits] != 0 ? bits : maxBits;
        }
        table.assign(std::size_t{1} << maxBits, 0);
        for (std::size_t s = 0; s < count; ++s) {
            const unsigned length = lengths[s];
            if (length == 0) {
                continue;
            }
            unsigned reversed = 0;
            for (unsigned c = next[length]++, i = 0; i < length; ++i, c >>= 1) {
                reversed = (reversed << 1) | (c & 1);
            }
            for (std::size_t i = reversed; i < table.size(); i += std::size_t{1} << length) {
                table[i] = static_cast<std::uint16_t>(s << 4 | length);
            }
        }
        return true;
    }

    // The next symbol, or -1 where no code is.
    int decode(BitReader &in) const
    {
        const std::uint16_t entry = table[in.peek(maxBits)];
        if (entry == 0) {
            return -1;
        }
        in.skip(entry & 15);
        return entry >> 4;
    }
};

constexpr std::array<std::uint8_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 29> kLengthBase{3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                    15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                    67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 30> kDistanceExtra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                      6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<std::uint16_t, 30> kDistanceBase{
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};

// Reads the symbols of one Huffman block up to its end code. produced counts the stream's output so far; a
// match that reaches back before the stream's start fails, so a walked stream never depends on what precedes
// it.
bool skipSymbols(BitReader &in, const Huffman &literals, const Huffman &distances, std::uint64_t &produced)
{
    while (!in.overrun()) {
        int symbol = literals.decode(in);
        if (symbol < 0) {
            return false;
        }
        if (symbol < 256) {
            ++produced;
            continue;
        }
        if (symbol == 256) {
            return true;
        }
        symbol -= 257;
        if (symbol >= static_cast<int>(kLengthBase.size())) {
            return false;
        }
        const unsigned length = kLengthBase[symbol] + in.take(kLengthExtra[symbol]);
        const int code = distances.decode(in);
        if (code < 0 || code >= static_cast<int>(kDistanceBase.size())) {
            return false;
        }
        const unsigned distance = kDistanceBase[code] + in.take(kDistanceExtra[code]);
        if (distance > produced) {
            return false;
        }
        produced += length;
    }
    return false;
}

bool fixedBlock(BitReader &in, std::uint64_t &produced)
{
    std::array<std::uint8_t, 288 + 30> lengths{};
    for (std::size_t s = 0; s < 288; ++s) {
        lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    }
    for (std::size_t s = 288; s < lengths.size(); ++s) {
        lengths[s] = 5;
    }
    Huffman literals, distances;
    literals.build(lengths.data(), 288);
    distances.build(lengths.data() + 288, 30);
    return skipSymbols(in, literals, distances, produced);
}

bool dynamicBlock(BitReader &in, std::uint64_t &produced)
{
    static constexpr std::array<std::uint8_t, 19> kOrder{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                         11, 4,  12, 3, 13, 2, 14, 1, 15};
    const unsigned literalCount = in.take(5) + 257;
    const unsigned distanceCount = in.take(5) + 1;
    const unsigned codeLengthCount = in.take(4) + 4;
    if (literalCount > 286 || distanceCount > 30) {
        return false;
    }
    std::array<std::uint8_t, 19> codeLengthLengths{};
    for (unsigned i = 0; i < codeLengthCount; ++i) {
        codeLengthLengths[kOrder[i]] = static_cast<std::uint8_t>(in.take(3));
    }
    Huffman codeLengths;
    if (!codeLengths.build(codeLengthLengths.data(), codeLengthLengths.size())) {
        return false;
    }
    std::array<std::uint8_t, 286 + 30> lengths{};
    const unsigned total = literalCount + distanceCount;
    for (unsigned n = 0; n < total;) {
        const int symbol = codeLengths.decode(in);
        if (symbol < 0 || in.overrun()) {
            return false;
        }
        if (symbol < 16) {
            lengths[n++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        if (symbol == 16 && n == 0) {
            return false;
        }
        const std::uint8_t value = symbol == 16 ? lengths[n - 1] : 0;
        const unsigned repeat = symbol == 16   ? 3 + in.take(2)
                                : symbol == 17 ? 3 + in.take(3)
                                               : 11 + in.take(7);
        if (n + repeat > total) {
            return false;
        }
        for (unsigned i = 0; i < repeat; ++i) {
            lengths[n++] = value;
        }
    }
    Huffman literals, distances;
    if (lengths[256] == 0 || !literals.build(lengths.data(), literalCount) ||
        !distances.build(lengths.data() + literalCount, distanceCount)) {
        return false;
    }
    return skipSymbols(in, literals, distances, produced);
}

bool storedBlock(BitReader &in, std::uint64_t &produced)
{
    in.alignToByte();
    const std::uint32_t length = in.take(16);
    const std::uint32_t complement = in.take(16);
    if ((length ^ complement) != 0xffff || in.overrun()) {
        return false;
    }
    produced += length;
    return in.skipBytes(length);
}

} // namespace

DeflateWalk walkDeflateBlocks(const std::uint8_t *data, std::size_t size)
{
    BitReader in(data, size);
    std::uint64_t produced = 0;
    while (true) {
        const std::size_t header = in.position();
        const bool isFinal = in.take(1) != 0;
        const std::uint32_t type = in.take(2);
        const bool read = type == 0   ? storedBlock(in, produced)
                          : type == 1 ? fixedBlock(in, produced)
                          : type == 2 ? dynamicBlock(in, produced)
                                      : false;
        if (!read || in.overrun()) {
            return {};
        }
        if (isFinal) {
            return {true, header, in.position()};
        }
    }
}

std::size_t openFinalBlockInPlace(std::uint8_t *stream, std::size_t size)
{
    const DeflateWalk walk = walkDeflateBlocks(stream, size);
    if (!walk.ok) {
        return 0;
    }
    stream[walk.finalBlockBit / 8] &= static_cast<std::uint8_t>(~(1u << (walk.finalBlockBit % 8)));
    std::size_t length = (walk.endBit + 7) / 8;
    if (walk.endBit % 8 != 0) {
        stream[length - 1] &= static_cast<std::uint8_t>((1u << (walk.endBit % 8)) - 1);
    }
    // The empty stored block: three zero header bits, zeros to the byte boundary, length 0 and its
    // complement.
    const std::size_t boundary = (walk.endBit + 3 + 7) / 8;
    for (; length < boundary; ++length) {
        stream[length] = 0;
    }
    const std::uint8_t empty[] = {0x00, 0x00, 0xff, 0xff};
    for (const std::uint8_t byte : empty) {
        stream[length++] = byte;
    }
    return length;
}

bool openFinalBlock(std::vector<std::uint8_t> &stream)
{
    const std::size_t size = stream.size();
    stream.resize(size + kOpenFinalBlockRoom);
    const std::size_t opened = openFinalBlockInPlace(stream.data(), size);
    stream.resize(opened != 0 ? opened : size);
    return opened != 0;
}

} // namespace winrar
