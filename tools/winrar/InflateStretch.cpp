#include "winrar/InflateStretch.h"

#include "winrar/ZipDirectory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iterator>
#include <libdeflate.h>
#include <system_error>
#include <thread>
#include <zlib.h>

namespace winrar {
namespace {

constexpr std::size_t kChunk = 256 * 1024;
// Smaller streams are decoded in one go: a second thread would not pay for itself.
constexpr std::uint64_t kPartsFrom = 16u << 20;
// The parts are about this long, so that both threads stay busy where some parts decode far slower than
// others (text against stored data).
constexpr std::uint64_t kPartSpan = 8u << 20;
// How far past a part's planned start a place to cut is looked for: a piece is 1 MiB before compression.
constexpr std::uint64_t kSearchSpan = 2u << 20;

Stretch failed(Stretch stretch, Stretch::Status status, int error = 0)
{
    stretch.status = status;
    stretch.error = error;
    return stretch;
}

} // namespace

struct InflateStretch::Zlib {
    z_stream stream{};
    bool ready = false;

    ~Zlib()
    {
        if (ready) {
            inflateEnd(&stream);
        }
    }
    bool reset()
    {
        if (ready) {
            return inflateReset(&stream) == Z_OK;
        }
        ready = inflateInit2(&stream, -15) == Z_OK;
        return ready;
    }
};

InflateStretch::InflateStretch() : m_zlib(std::make_unique<Zlib>()) {}

InflateStretch::~InflateStretch() = default;

Stretch InflateStretch::decode(int fd, std::uint64_t start, std::uint64_t length, bool deflated,
                               std::uint64_t maxOutput)
{
    Stretch result;
    result.ended = !deflated;
    z_stream &stream = m_zlib->stream;
    if (deflated && !m_zlib->reset()) {
        return failed(result, Stretch::Status::Read, ENOMEM);
    }
    // grown once, not zero-filled for every entry
    if (m_in.size() < kChunk) {
        m_in.resize(kChunk);
        m_out.resize(kChunk);
    }
    std::uint64_t offset = 0;
    int dataType = 0;
    bool afterFinalBlock = false;
    while (offset < length) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, length - offset));
        if (!preadExact(fd, start + offset, m_in.data(), piece)) {
            return failed(result, Stretch::Status::Read, errno != 0 ? errno : EIO);
        }
        offset += piece;
        result.rawCrc = libdeflate_crc32(result.rawCrc, m_in.data(), piece);
        if (!deflated) {
            result.crc = libdeflate_crc32(result.crc, m_in.data(), piece);
            result.produced += piece;
            continue;
        }
        stream.next_in = m_in.data();
        stream.avail_in = static_cast<uInt>(piece);
        // Block by block: zlib then says on each return whether it stopped right after a block. A full
        // output buffer may hide more output: inflate again until it has room left over.
        do {
            stream.next_out = m_out.data();
            stream.avail_out = static_cast<uInt>(kChunk);
            const int status = inflate(&stream, Z_BLOCK);
            dataType = stream.data_type;
            if (status == Z_BUF_ERROR) {
                break; // nothing more without further input
            }
            if (status != Z_OK && status != Z_STREAM_END) {
                return failed(result, Stretch::Status::Data);
            }
            const std::size_t got = kChunk - stream.avail_out;
            result.produced += got;
            if (result.produced > maxOutput) {
                return failed(result, Stretch::Status::Size);
            }
            result.crc = libdeflate_crc32(result.crc, m_out.data(), got);
            result.ended = status == Z_STREAM_END;
            // Right after the final block zlib stops for Z_BLOCK too; one more call ends the stream.
            afterFinalBlock = (dataType & (128 | 64)) == (128 | 64);
        } while (!result.ended && (stream.avail_in > 0 || stream.avail_out == 0 || afterFinalBlock));
        if (result.ended) {
            break; // bytes after the end of the stream are not the entry's
        }
    }
    result.readAll = offset == length;
    // zlib's data_type: 128 right after a block, 64 within the final block, the low bits unused bits of the
    // last byte taken.
    result.atBlockBoundary =
        deflated && !result.ended && stream.avail_in == 0 && (dataType & (128 | 64 | 7)) == 128;
    return result;
}

std::optional<std::uint64_t> findPieceEnd(int fd, std::uint64_t start, std::uint64_t length,
                                          std::uint64_t from)
{
    // A deflated piece ends with an empty stored block; a stored piece is stored blocks of 65,535 bytes, each
    // after a header byte of its own. Either way the next block starts on a byte boundary.
    static constexpr unsigned char kEmptyStored[] = {0x00, 0x00, 0xff, 0xff};
    static constexpr unsigned char kFullStored[] = {0x00, 0xff, 0xff, 0x00, 0x00};
    constexpr std::size_t kOverlap = sizeof kFullStored - 1; // a pattern across two reads
    const std::uint64_t end = std::min(length, from + kSearchSpan);
    std::vector<unsigned char> window;
    for (std::uint64_t at = from; at < end; at += kChunk) {
        const std::uint64_t back = at > from ? kOverlap : 0;
        window.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - at) + back));
        if (!preadExact(fd, start + at - back, window.data(), window.size())) {
            return std::nullopt;
        }
        const auto empty =
            std::search(window.begin(), window.end(), std::begin(kEmptyStored), std::end(kEmptyStored));
        const auto full =
            std::search(window.begin(), window.end(), std::begin(kFullStored), std::end(kFullStored));
        std::uint64_t cut = 0;
        if (empty != window.end() && (full == window.end() || empty + 4 <= full)) {
            cut = at - back + static_cast<std::uint64_t>(empty - window.begin()) + 4;
        } else if (full != window.end()) {
            cut = at - back + static_cast<std::uint64_t>(full - window.begin());
        }
        if (cut > 0) {
            return cut < length ? std::optional<std::uint64_t>(cut) : std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<Stretch> decodeInParts(InflateStretch &own, int fd, std::uint64_t start, std::uint64_t length,
                                     std::uint64_t size)
{
    if (length < kPartsFrom) {
        return std::nullopt;
    }
    std::vector<std::uint64_t> cuts{0};
    for (std::uint64_t target = kPartSpan; target + kPartSpan / 2 < length; target += kPartSpan) {
        const std::optional<std::uint64_t> cut = findPieceEnd(fd, start, length, target);
        if (cut && *cut > cuts.back()) {
            cuts.push_back(*cut);
        }
    }
    if (cuts.size() < 2) {
        return std::nullopt;
    }
    cuts.push_back(length);
    const std::size_t parts = cuts.size() - 1;
    std::vector<Stretch> results(parts);
    std::atomic<std::size_t> next{0};
    const auto work = [&](InflateStretch &inflater) {
        for (std::size_t i = next++; i < parts; i = next++) {
            results[i] = inflater.decode(fd, start + cuts[i], cuts[i + 1] - cuts[i], true, size);
        }
    };
    std::jthread helper; // joined however this thread's parts end
    try {
        helper = std::jthread([&] {
            InflateStretch mine;
            work(mine);
        });
    } catch (const std::system_error &) {
        return std::nullopt;
    }
    work(own);
    helper.join();
    // Each part but the last must stop at a block boundary, the last end the stream. A match reaching back
    // before its part's start fails that part (zlib: "invalid distance too far back"), where one decode would
    // have followed it: then, as for any fault, the caller decodes in one go.
    for (std::size_t i = 0; i < parts; ++i) {
        const Stretch &part = results[i];
        const bool last = i + 1 == parts;
        if (part.status != Stretch::Status::Ok ||
            (last ? !part.ended : !part.atBlockBoundary || !part.readAll)) {
            return std::nullopt;
        }
    }
    Stretch whole = results.back();
    whole.produced = results[0].produced;
    whole.crc = results[0].crc;
    whole.rawCrc = results[0].rawCrc;
    for (std::size_t i = 1; i < parts; ++i) {
        whole.produced += results[i].produced;
        whole.crc = static_cast<std::uint32_t>(
            crc32_combine(whole.crc, results[i].crc, static_cast<z_off_t>(results[i].produced)));
        whole.rawCrc = static_cast<std::uint32_t>(
            crc32_combine(whole.rawCrc, results[i].rawCrc, static_cast<z_off_t>(cuts[i + 1] - cuts[i])));
    }
    if (!whole.readAll) {
        whole.rawCrc = 0;
    }
    if (whole.produced > size) {
        whole.status = Stretch::Status::Size;
    }
    return whole;
}

} // namespace winrar
