#include "winrar/EntryCheck.h"

#include "common/SystemErrorText.h"
#include "winrar/InflateStretch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <libdeflate.h>
#include <optional>
#include <unistd.h>

namespace winrar {
namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kEncrypted = 1;
constexpr std::uint16_t kDataDescriptor = 8;
constexpr std::size_t kStreamChunk = 256 * 1024;
// A small entry's data is read with its local header, in one call; the extra fields are guessed this long.
constexpr std::uint64_t kReadAlongLimit = 64 * 1024;
constexpr std::uint64_t kExtraGuess = 64;

EntryVerdict withFault(EntryVerdict verdict, EntryFault fault, int error = 0)
{
    verdict.fault = fault;
    verdict.error = error;
    return verdict;
}

// Reads up to length bytes at offset, fewer only at the file's end; false on a read error (errno set).
bool preadUpTo(int fd, std::uint64_t offset, unsigned char *buffer, std::size_t length, std::size_t &got)
{
    got = 0;
    while (got < length) {
        const ssize_t step = pread(fd, buffer + got, length - got, static_cast<off_t>(offset + got));
        if (step < 0 && errno == EINTR) {
            continue;
        }
        if (step < 0) {
            return false;
        }
        if (step == 0) {
            break;
        }
        got += static_cast<std::size_t>(step);
    }
    return true;
}

void reserve(std::vector<unsigned char> &buffer, std::size_t size)
{
    // grows only, so that a buffer is zero-filled once, not for every entry
    if (buffer.size() < size) {
        buffer.resize(size);
    }
}

// The local header says what the central record says (as readers demand of an archive they open): method and
// time, a version needed no higher, and CRC and sizes unless a data descriptor carries them (then zero).
bool localAgrees(int fd, const DirectoryEntry &entry, const unsigned char *local, std::uint64_t dataStart)
{
    if (le16(local + 4) > entry.versionNeeded || le16(local + 8) != entry.method ||
        le32(local + 10) != entry.dosTime) {
        return false;
    }
    std::uint32_t crc = le32(local + 14);
    std::uint64_t compressed = le32(local + 18);
    std::uint64_t size = le32(local + 22);
    if ((le16(local + 6) & kDataDescriptor) != 0 && crc == 0 && compressed == 0 && size == 0) {
        return true;
    }
    if (size == 0xffffffff || compressed == 0xffffffff) {
        // a local ZIP64 field holds both, size first
        const std::size_t extraLength = le16(local + 28);
        std::vector<unsigned char> extra(extraLength);
        if (!preadExact(fd, dataStart - extraLength, extra.data(), extraLength)) {
            return false;
        }
        bool found = false;
        for (std::size_t at = 0; at + 4 <= extraLength && !found; at += 4 + le16(&extra[at + 2])) {
            if (le16(&extra[at]) == kZip64ExtraId && le16(&extra[at + 2]) >= 16 && at + 20 <= extraLength) {
                size = size == 0xffffffff ? le64(&extra[at + 4]) : size;
                compressed = compressed == 0xffffffff ? le64(&extra[at + 12]) : compressed;
                found = true;
            }
        }
        if (!found) {
            return false;
        }
    }
    return crc == entry.crc && compressed == entry.compressedSize && size == entry.size;
}

} // namespace

struct EntryChecker::Decompressors {
    libdeflate_decompressor *whole = libdeflate_alloc_decompressor();
    InflateStretch stretch;

    ~Decompressors()
    {
        if (whole != nullptr) {
            libdeflate_free_decompressor(whole);
        }
    }
};

std::string describeFault(EntryFault fault, int error)
{
    switch (fault) {
    case EntryFault::None:
        return "in Ordnung";
    case EntryFault::Unchecked:
        return "nicht prüfbar (verschlüsselt oder unbekanntes Packverfahren)";
    case EntryFault::LocalHeader:
        return "Kopf des Eintrags beschädigt";
    case EntryFault::Outside:
        return "Daten liegen außerhalb ihres Platzes im Archiv";
    case EntryFault::Data:
        return "gepackte Daten beschädigt";
    case EntryFault::Size:
        return "falsche Größe";
    case EntryFault::Crc:
        return "CRC-Fehler";
    case EntryFault::Read:
        return "nicht lesbar (" + common::systemErrorText(error) + ")";
    }
    return "unbekannter Fehler";
}

EntryChecker::EntryChecker(std::size_t readAhead)
    : m_state(std::make_unique<Decompressors>()), m_readAhead(readAhead)
{
}

EntryChecker::~EntryChecker() = default;

EntryVerdict EntryChecker::check(int fd, const DirectoryEntry &entry, std::string_view name,
                                 std::uint64_t dataLimit, CheckDepth depth)
{
    const bool headerOnly = depth == CheckDepth::Place;
    EntryVerdict verdict;
    // The local header and its name in one read (a sound header repeats the central name), with a small
    // entry's data after them.
    const std::size_t headerLength = kLocalHeaderSize + name.size();
    std::size_t want = headerLength;
    if (!headerOnly && entry.compressedSize <= kReadAlongLimit) {
        want += static_cast<std::size_t>(kExtraGuess + entry.compressedSize);
    }
    // bytes read ahead for an earlier entry; a checker that does not read ahead reads each entry afresh
    const unsigned char *head = m_readAhead > 0 ? held(entry.localOffset, want) : nullptr;
    if (head == nullptr) {
        const std::size_t length = readLength(entry, want, headerOnly, dataLimit);
        reserve(m_head, length);
        m_held = 0;
        std::size_t got = 0;
        errno = 0;
        if (!preadUpTo(fd, entry.localOffset, m_head.data(), length, got) || got < headerLength) {
            return withFault(verdict, errno != 0 ? EntryFault::Read : EntryFault::LocalHeader, errno);
        }
        m_heldAt = entry.localOffset;
        m_held = got;
        head = m_head.data();
    }
    if (le32(head) != kLocalSignature || le16(head + 26) != name.size() ||
        std::memcmp(head + kLocalHeaderSize, name.data(), name.size()) != 0) {
        return withFault(verdict, EntryFault::LocalHeader);
    }
    const std::uint64_t start = entry.localOffset + headerLength + le16(head + 28);
    // the fault a reader would meet first is named: data measured against the central record, then the
    // local header's copy of it
    const bool agrees = headerOnly || localAgrees(fd, entry, head, start);
    if (start > dataLimit || dataLimit - start < entry.compressedSize) {
        return withFault(verdict, EntryFault::Outside);
    }
    verdict.end = start + entry.compressedSize;
    if (headerOnly) {
        return verdict;
    }
    if ((entry.flags & kEncrypted) != 0 || (entry.method != kStored && entry.method != kDeflated)) {
        return withFault(verdict, EntryFault::Unchecked);
    }
    if (entry.method == kStored && entry.compressedSize != entry.size) {
        return withFault(verdict, EntryFault::Size);
    }
    // The field vouches for bytes that decompressed soundly when it was written; the local header must still
    // carry the same values as the central record (a data descriptor's zeros would not).
    if (depth == CheckDepth::Raw && entry.hasRawCrc && agrees && (entry.flags & kDataDescriptor) == 0) {
        if (!measureRaw(fd, start, entry.compressedSize, verdict)) {
            return withFault(verdict, EntryFault::Read, errno != 0 ? errno : EIO);
        }
        if (verdict.rawCrc == entry.rawCrc) {
            return verdict;
        }
    }
    verdict = entry.size <= kWholeLimit && entry.compressedSize <= kWholeLimit
                  ? checkWhole(fd, entry, start, verdict)
                  : checkStreamed(fd, entry, start, verdict);
    return verdict.fault == EntryFault::None && !agrees ? withFault(verdict, EntryFault::LocalHeader)
                                                        : verdict;
}

// How much to read at a local header: what the check needs, and after a small entry the entries next to it,
// up to the data's end (not into what is still written) and the end of this thread's entries.
std::size_t EntryChecker::readLength(const DirectoryEntry &entry, std::size_t want, bool headerOnly,
                                     std::uint64_t dataLimit) const
{
    // A check of places needs the headers alone; the bytes between them come along only when the caller said
    // that the entries ahead are tiny.
    const bool ahead = entry.compressedSize <= kReadAlongLimit && (!headerOnly || m_headersAlong);
    const std::uint64_t end = std::min(dataLimit, m_aheadEnd);
    if (!ahead || entry.localOffset >= end) {
        return want;
    }
    return std::max<std::size_t>(
        want, static_cast<std::size_t>(std::min<std::uint64_t>(m_readAhead, end - entry.localOffset)));
}

const unsigned char *EntryChecker::held(std::uint64_t start, std::uint64_t length) const
{
    return start >= m_heldAt && start - m_heldAt <= m_held && m_held - (start - m_heldAt) >= length
               ? m_head.data() + (start - m_heldAt)
               : nullptr;
}

bool EntryChecker::measureRaw(int fd, std::uint64_t start, std::uint64_t length, EntryVerdict &verdict)
{
    if (const unsigned char *bytes = held(start, length)) {
        verdict.rawCrc = libdeflate_crc32(0, bytes, static_cast<std::size_t>(length));
        verdict.rawMeasured = true;
        return true;
    }
    reserve(m_in, kStreamChunk);
    std::uint32_t crc = 0;
    for (std::uint64_t offset = 0; offset < length;) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(kStreamChunk, length - offset));
        if (!preadExact(fd, start + offset, m_in.data(), piece)) {
            return false;
        }
        crc = libdeflate_crc32(crc, m_in.data(), piece);
        offset += piece;
    }
    verdict.rawCrc = crc;
    verdict.rawMeasured = true;
    return true;
}

EntryVerdict EntryChecker::checkWhole(int fd, const DirectoryEntry &entry, std::uint64_t start,
                                      EntryVerdict verdict)
{
    const auto compressed = static_cast<std::size_t>(entry.compressedSize);
    const auto size = static_cast<std::size_t>(entry.size);
    const unsigned char *in = held(start, compressed);
    if (in == nullptr) {
        reserve(m_in, compressed + 1);
        if (!preadExact(fd, start, m_in.data(), compressed)) {
            return withFault(verdict, EntryFault::Read, errno != 0 ? errno : EIO);
        }
        in = m_in.data();
    }
    verdict.rawCrc = libdeflate_crc32(0, in, compressed);
    verdict.rawMeasured = true;
    const unsigned char *data = in;
    if (entry.method == kDeflated) {
        if (m_state->whole == nullptr) {
            return withFault(verdict, EntryFault::Read, ENOMEM);
        }
        reserve(m_out, size + 1);
        std::size_t produced = 0;
        const libdeflate_result result = libdeflate_deflate_decompress_ex(
            m_state->whole, in, compressed, m_out.data(), size, nullptr, &produced);
        if (result == LIBDEFLATE_INSUFFICIENT_SPACE || (result == LIBDEFLATE_SUCCESS && produced != size)) {
            return withFault(verdict, EntryFault::Size);
        }
        if (result != LIBDEFLATE_SUCCESS) {
            return withFault(verdict, EntryFault::Data);
        }
        data = m_out.data();
    }
    if (libdeflate_crc32(0, data, size) != entry.crc) {
        return withFault(verdict, EntryFault::Crc);
    }
    return verdict;
}

EntryVerdict EntryChecker::checkStreamed(int fd, const DirectoryEntry &entry, std::uint64_t start,
                                         EntryVerdict verdict)
{
    const bool deflated = entry.method == kDeflated;
    std::optional<Stretch> whole;
    if (deflated) {
        whole = decodeInParts(m_state->stretch, fd, start, entry.compressedSize, entry.size);
    }
    if (!whole) {
        whole = m_state->stretch.decode(fd, start, entry.compressedSize, deflated, entry.size);
    }
    switch (whole->status) {
    case Stretch::Status::Ok:
        break;
    case Stretch::Status::Read:
        return withFault(verdict, EntryFault::Read, whole->error);
    case Stretch::Status::Data:
        return withFault(verdict, EntryFault::Data);
    case Stretch::Status::Size:
        return withFault(verdict, EntryFault::Size);
    }
    if (!whole->ended) {
        return withFault(verdict, EntryFault::Data);
    }
    if (whole->produced != entry.size) {
        return withFault(verdict, EntryFault::Size);
    }
    if (whole->crc != entry.crc) {
        return withFault(verdict, EntryFault::Crc);
    }
    // bytes left after the end of the stream: the raw CRC would not be of the entry's whole place
    verdict.rawMeasured = whole->readAll;
    verdict.rawCrc = whole->rawCrc;
    return verdict;
}

} // namespace winrar
