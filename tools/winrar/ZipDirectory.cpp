/*
 * Locates and parses a ZIP archive's central directory through a file descriptor. findPlace finds
 * the end record in the file's tail, follows the ZIP64 records when needed, and checks where the
 * directory lies and how many entries it can hold. DirectoryBatches then decodes central records
 * in batches of a caller-chosen size with readCentral and readExtra, and readDirectory takes them
 * all as one batch. Each failure becomes a ZipDirectory with a German problem text.
 */
#include "winrar/ZipDirectory.h"

#include "winrar/CentralRecords.h"
#include "winrar/ZipTime.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace winrar {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kLocatorSignature = 0x07064b50;
// Fixed record sizes; the end record may be followed by a comment of at most kMaxComment bytes.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kEnd64Size = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kMaxComment = 0xffff;

ZipDirectory failed(std::string problem, bool notZip = false)
{
    ZipDirectory directory;
    directory.problem = std::move(problem);
    directory.notZip = notZip;
    return directory;
}

// The end record closest to the end of the file whose comment reaches exactly to the end.
bool findEnd(int fd, std::uint64_t size, std::uint64_t &position, unsigned char (&record)[kEndSize])
{
    // The end record must start within the last kEndSize + kMaxComment bytes, so only that tail is
    // read; smaller files are read whole.
    const std::size_t tailLength =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndSize + kMaxComment));
    std::vector<unsigned char> tail(tailLength);
    const std::uint64_t tailStart = size - tailLength;
    if (!preadExact(fd, tailStart, tail.data(), tail.size())) {
        return false;
    }
    // Scans backwards from the last place a whole record fits, so the match nearest the end wins;
    // a 100-byte tail tries offsets 78 down to 0. Needs size >= kEndSize, which findPlace checks
    // first.
    for (std::size_t at = tailLength - kEndSize + 1; at-- > 0;) {
        // The comment length at offset 20 must make the record end exactly at the file's end.
        if (le32(&tail[at]) == kEndSignature && at + kEndSize + le16(&tail[at + 20]) == tailLength) {
            std::copy_n(&tail[at], kEndSize, record);
            position = tailStart + at;
            return true;
        }
    }
    return false;
}

// The ZIP64 end record named by the locator before the end record; false with a problem when it is damaged.
bool readEnd64(int fd, std::uint64_t endPosition, DirectoryPlace &place, std::string &problem)
{
    unsigned char locator[kLocatorSize];
    if (endPosition < kLocatorSize || !preadExact(fd, endPosition - kLocatorSize, locator, kLocatorSize) ||
        le32(locator) != kLocatorSignature) {
        problem = "ZIP64-Verweis fehlt";
        return false;
    }
    const std::uint64_t recordOffset = le64(locator + 8);
    unsigned char record[kEnd64Size];
    // Only one disk is accepted, and the ZIP64 record must fit whole between its offset and the
    // locator.
    if (le32(locator + 4) != 0 || le32(locator + 16) > 1 || recordOffset > endPosition - kLocatorSize ||
        endPosition - kLocatorSize - recordOffset < kEnd64Size ||
        !preadExact(fd, recordOffset, record, kEnd64Size) || le32(record) != kEnd64Signature) {
        problem = "ZIP64-Endsatz beschädigt";
        return false;
    }
    if (le32(record + 16) != 0 || le32(record + 20) != 0 || le64(record + 24) != le64(record + 32)) {
        problem = "mehrteilige Archive werden nicht unterstützt";
        return false;
    }
    place.count = le64(record + 32);
    place.size = le64(record + 40);
    place.offset = le64(record + 48);
    // The directory must now end where the ZIP64 end record starts.
    place.end = recordOffset;
    return true;
}

bool findPlace(int fd, std::uint64_t size, DirectoryPlace &place, ZipDirectory &failure)
{
    std::uint64_t position = 0;
    unsigned char end[kEndSize];
    // Cleared so that a failed read, which leaves errno set, reads as unreadable, while a missing
    // record in a readable file reads as no ZIP.
    errno = 0;
    if (size < kEndSize || !findEnd(fd, size, position, end)) {
        failure = errno != 0 ? failed("nicht lesbar") : failed("kein ZIP-Archiv", true);
        return false;
    }
    if (le16(end + 4) != 0 || le16(end + 6) != 0 || le16(end + 8) != le16(end + 10)) {
        failure = failed("mehrteilige Archive werden nicht unterstützt");
        return false;
    }
    place = {le16(end + 10), le32(end + 16), le32(end + 12), position, position};
    unsigned char locator[4];
    const bool hasLocator = position >= kLocatorSize &&
                            preadExact(fd, position - kLocatorSize, locator, sizeof locator) &&
                            le32(locator) == kLocatorSignature;
    // ZIP64 data is read when a locator is present or any field holds its maximum.
    if (hasLocator || place.count == 0xffff || place.offset == 0xffffffff || place.size == 0xffffffff) {
        std::string problem;
        if (!readEnd64(fd, position, place, problem)) {
            failure = failed(problem);
            return false;
        }
    }
    // The directory must end exactly where the end records begin: offset 1000 and end 1460 need
    // size 460.
    if (place.offset > place.end || place.end - place.offset != place.size) {
        failure = failed("Lage des Inhaltsverzeichnisses stimmt nicht");
        return false;
    }
    // Each central record takes at least kCentralSize bytes, so a 460-byte directory holds at most
    // 10 entries; this also bounds what next resizes a batch to.
    if (place.count > place.size / kCentralSize) {
        failure = failed("Anzahl der Einträge passt nicht zum Inhaltsverzeichnis");
        return false;
    }
    return true;
}

// The ZIP64 field's values replace the 32-bit fields that are set to their maximum, in this order; the
// extended timestamp gives the exact modification time.
bool readExtra(const unsigned char *extra, std::size_t length, DirectoryEntry &entry)
{
    bool needed[3] = {entry.size == 0xffffffff, entry.compressedSize == 0xffffffff,
                      entry.localOffset == 0xffffffff};
    std::uint64_t *values[3] = {&entry.size, &entry.compressedSize, &entry.localOffset};
    bool zip64Seen = false;
    for (std::size_t at = 0; at + 4 <= length;) {
        const std::uint16_t id = le16(extra + at);
        const std::size_t fieldLength = le16(extra + at + 2);
        // A field running past the extra data ends the scan; whether that fails depends on the
        // ZIP64 values still needed.
        if (at + 4 + fieldLength > length) {
            break;
        }
        const unsigned char *field = extra + at + 4;
        // Only the first ZIP64 field is used, and each needed value takes its next eight bytes, in
        // size, compressed size, offset order.
        if (id == kZip64ExtraId && !zip64Seen) {
            zip64Seen = true;
            std::size_t used = 0;
            for (int i = 0; i < 3; ++i) {
                if (needed[i]) {
                    if (used + 8 > fieldLength) {
                        return false;
                    }
                    *values[i] = le64(field + used);
                    used += 8;
                    needed[i] = false;
                }
            }
        } else if (id == kRawCrcExtraId && fieldLength == kRawCrcFieldSize && !entry.hasRawCrc) {
            entry.rawCrc = le32(field);
            entry.hasRawCrc = true;
        } else if (id == kNanosecondsExtraId && fieldLength == kNanosecondsFieldSize && !entry.hasNanos) {
            entry.nanos = le32(field);
            entry.hasNanos = true;
        } else if (id == kExtendedTimestampId && !entry.hasExtendedTime) {
            if (const auto time = decodeExtendedTimestamp(field, fieldLength)) {
                entry.extendedTime = static_cast<std::int32_t>(*time);
                entry.hasExtendedTime = true;
            }
        }
        at += 4 + fieldLength;
    }
    return !needed[0] && !needed[1] && !needed[2];
}

// One central record; false with a problem when it is damaged.
bool readCentral(std::string_view bytes, DirectoryEntry &entry, ZipDirectory &directory)
{
    // bytes must hold the whole record, kCentralSize fixed bytes followed by name and extra,
    // because offsets are read from it without checks.
    const auto *record = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t nameLength = le16(record + 28);
    const std::size_t extraLength = le16(record + 30);
    entry.versionNeeded = le16(record + 6);
    entry.flags = le16(record + 8);
    entry.method = le16(record + 10);
    entry.dosTime = le32(record + 12);
    entry.crc = le32(record + 16);
    entry.compressedSize = le32(record + 20);
    entry.size = le32(record + 24);
    entry.localOffset = le32(record + 42);
    // Names go into one string shared by the batch; the entry keeps its offset and length there.
    entry.nameAt = directory.names.size();
    entry.nameLength = static_cast<std::uint16_t>(nameLength);
    directory.names.append(bytes.substr(kCentralSize, nameLength));
    // A disk number of 0xffff passes as a ZIP64 mark; any other nonzero disk is refused, after the
    // extra data is read.
    const bool diskMarked = le16(record + 34) == 0xffff;
    if (!readExtra(record + kCentralSize + nameLength, extraLength, entry)) {
        directory.problem = "ZIP64-Angaben eines Eintrags fehlen";
        return false;
    }
    if (le16(record + 34) != 0 && !diskMarked) {
        directory.problem = "mehrteilige Archive werden nicht unterstützt";
        return false;
    }
    return true;
}

} // namespace

bool preadExact(int fd, std::uint64_t offset, void *buffer, std::size_t length)
{
    auto *bytes = static_cast<unsigned char *>(buffer);
    // Cleared so that a read returning 0 at the end of the file leaves errno 0, which findPlace
    // takes as no ZIP rather than unreadable.
    errno = 0;
    while (length > 0) {
        const ssize_t got = pread(fd, bytes, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got, offset += static_cast<std::uint64_t>(got), length -= static_cast<std::size_t>(got);
    }
    return true;
}

// m_records starts empty and is set up only when the directory's place was found; otherwise the
// failure from findPlace is kept.
DirectoryBatches::DirectoryBatches(int fd, std::uint64_t size) : m_records(fd, 0, 0)
{
    if (findPlace(fd, size, m_place, m_failure)) {
        m_records = CentralRecords(fd, m_place.offset, m_place.size);
    }
}

bool DirectoryBatches::next(ZipDirectory &batch, std::size_t most)
{
    batch.entries.clear();
    batch.names.clear();
    batch.start = m_place.offset;
    batch.ok = false;
    if (!ok() || m_done == m_place.count) {
        return false;
    }
    // For example, 25 entries with 20 done and most 10 give a batch of 5.
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(most, m_place.count - m_done));
    batch.entries.resize(count);
    std::string_view record;
    for (DirectoryEntry &entry : batch.entries) {
        // Cleared to tell a failed read from a record that is cut short or malformed.
        errno = 0;
        if (!m_records.next(record)) {
            m_failure = failed(errno != 0 ? "Inhaltsverzeichnis nicht lesbar"
                                          : "Eintrag im Inhaltsverzeichnis beschädigt");
            return false;
        }
        if (!readCentral(record, entry, batch)) {
            m_failure = failed(batch.problem);
            return false;
        }
        // The local header must start before the directory with room for its fixed part, so
        // localOffset + kLocalHeaderSize may not pass the directory's offset.
        if (entry.localOffset > m_place.offset || m_place.offset - entry.localOffset < kLocalHeaderSize) {
            m_failure = failed("Eintrag liegt außerhalb des Archivs");
            return false;
        }
    }
    m_done += count;
    batch.ok = true;
    return true;
}

ZipDirectory readDirectory(int fd, std::uint64_t size)
{
    DirectoryBatches batches(fd, size);
    ZipDirectory directory;
    // next returns false once all entries are done, so an empty archive must skip it; otherwise
    // one batch takes every entry.
    if (!batches.ok() || (batches.count() > 0 && !batches.next(directory, batches.count()))) {
        return batches.failure();
    }
    directory.start = batches.start();
    directory.endRecord = batches.endRecord();
    directory.ok = true;
    return directory;
}

} // namespace winrar
