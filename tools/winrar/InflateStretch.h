// Streamed decoding of a stretch of a raw deflate stream in an archive, with the CRC-32 of what comes out and
// of the bytes read. A large entry is decoded in parts on two threads where this archiver's writing allows
// it: each piece of a large file ends on a byte boundary after a whole block (an empty stored block after
// deflated data, 00 00 FF FF; a stored piece's blocks each begin with 00 and their length), and no match
// reaches back across that place. Each part but the last must stop exactly at such a place, at a block
// boundary before any final block, and the last must end the stream; each decodes from a fresh start. A
// reader going through the whole stream then meets the very same blocks. Anything else is decoded in one go.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace winrar {

struct Stretch {
    enum class Status { Ok, Read, Data, Size };
    Status status = Status::Ok;
    int error = 0;                // errno, for Read
    bool ended = false;           // the stream's final block was decoded to its end
    bool atBlockBoundary = false; // not ended: the bytes stopped after a whole block, on a byte boundary
    bool readAll = false;         // every byte of the stretch was read (bytes after the stream's end too)
    std::uint64_t produced = 0;   // bytes decoded
    std::uint32_t crc = 0;        // of the bytes decoded
    std::uint32_t rawCrc = 0;     // of the bytes read
};

class InflateStretch {
public:
    InflateStretch();
    ~InflateStretch();
    InflateStretch(const InflateStretch &) = delete;
    InflateStretch &operator=(const InflateStretch &) = delete;

    // Decodes the length bytes at start of the file at fd, as a deflate stream (deflated) or as they are
    // (stored), up to maxOutput bytes: more is a Size fault.
    Stretch decode(int fd, std::uint64_t start, std::uint64_t length, bool deflated, std::uint64_t maxOutput);

private:
    struct Zlib;
    std::unique_ptr<Zlib> m_zlib;
    std::vector<unsigned char> m_in;
    std::vector<unsigned char> m_out;
};

// Where, at or after from in the deflate stream of length bytes at start, a piece of this archiver's writing
// ends: the offset of the block after it. Only a candidate, for decodeInParts to prove.
std::optional<std::uint64_t> findPieceEnd(int fd, std::uint64_t start, std::uint64_t length,
                                          std::uint64_t from);

// The whole stream decoded in parts of some MiB on two threads, joined into what one decode of it gives;
// nullopt when the stream cannot be cut so, or a part finds anything wrong: the caller then decodes it in one
// go, which also names the fault.
std::optional<Stretch> decodeInParts(InflateStretch &own, int fd, std::uint64_t start, std::uint64_t length,
                                     std::uint64_t size);

} // namespace winrar
