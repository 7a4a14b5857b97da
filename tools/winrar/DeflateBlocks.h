// A walk over the blocks of a raw deflate stream, without producing its output: where its final block starts
// and where it ends. The pipeline uses it to turn a stream that a compressor closed with a final block into
// one that the next piece of the same file can follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace winrar {

// Bit positions count from the first byte's lowest bit, as deflate reads them.
struct DeflateWalk {
    bool ok = false;             // the blocks parse up to a final block that lies within the data
    std::size_t finalBlockBit{}; // where the final block's header (its BFINAL bit) is
    std::size_t endBit{};        // the first bit after the final block
};

// Walks the blocks from the start of data to the first block marked final. Malformed or truncated data gives
// ok false; the walk never reads outside data.
DeflateWalk walkDeflateBlocks(const std::uint8_t *data, std::size_t size);

// Clears the final mark of the stream's last block, drops what follows that block and appends an empty
// stored block, so that the stream ends on a byte boundary and another deflate stream can follow it. Returns
// false, leaving stream as it was, when the stream does not walk.
bool openFinalBlock(std::vector<std::uint8_t> &stream);
// The same on the first size bytes of a buffer with room for kOpenFinalBlockRoom more: returns the stream's
// new size, or 0 when it does not walk.
constexpr std::size_t kOpenFinalBlockRoom = 6;
std::size_t openFinalBlockInPlace(std::uint8_t *stream, std::size_t size);

} // namespace winrar
