/*
 * Builds the archiver's ZIP records as byte strings: local headers and central records for new
 * entries, rewritten central records for entries carried over from an old archive, and the end
 * records. Every multi-byte field is written little-endian by the put helpers. A value that
 * reaches 0xffffffff, or a count that reaches 0xffff, is set to that maximum in its fixed field,
 * and the real value goes into a ZIP64 extra field or ZIP64 end record.
 */
#include "winrar/ZipRecords.h"

#include "common/NameMask.h"
#include "winrar/ZipDirectory.h"
#include "winrar/ZipTime.h"

#include <algorithm>
#include <sys/stat.h>

namespace winrar {
namespace {

constexpr std::uint16_t kMadeByUnix = 0x033f; // Unix, version 6.3
constexpr std::uint16_t kNeedsBasic = 10;
constexpr std::uint16_t kNeedsDeflateOrFolder = 20;
constexpr std::uint16_t kNeedsZip64 = 45;
constexpr std::size_t kCentralFixed = 46;

// Writes the low two bytes of value, low byte first; any higher bits are dropped.
void put16(std::string &out, std::uint64_t value)
{
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
}
void put32(std::string &out, std::uint64_t value)
{
    put16(out, value & 0xffff);
    put16(out, (value >> 16) & 0xffff);
}
void put64(std::string &out, std::uint64_t value)
{
    put32(out, value & 0xffffffff);
    put32(out, value >> 32);
}
// Overwrites four bytes at `at` in place, little-endian; out must already hold at + 4 bytes.
void set32(std::string &out, std::size_t at, std::uint64_t value)
{
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
}

// A value of 0xffffffff or more becomes 0xffffffff, the marker that sends readers to the ZIP64
// field: 5,000,000,000 gives 4,294,967,295.
std::uint64_t limited32(std::uint64_t value)
{
    return std::min(value, kMax32);
}

bool isFolder(std::string_view name)
{
    return !name.empty() && name.back() == '/';
}

// ZIP64 needs 45 whatever else holds; otherwise a deflated entry or a folder name ending in '/'
// needs 20 and anything else 10, so a stored "a.txt" gives 10 and "dir/" gives 20.
std::uint16_t versionNeeded(const EntryRecord &entry, bool zip64)
{
    if (zip64) {
        return kNeedsZip64;
    }
    return entry.method == kMethodDeflated || isFolder(entry.name) ? kNeedsDeflateOrFolder : kNeedsBasic;
}

// Fields from version needed up to the CRC's end: common to both headers.
void putCommon(std::string &out, const EntryRecord &entry, bool zip64)
{
    put16(out, versionNeeded(entry, zip64));
    put16(out, nameFlags(entry.name));
    put16(out, entry.method);
    put32(out, dosTimeOf(entry.mtime));
    put32(out, entry.crc);
}

// The CRC-32 of an entry's packed bytes, written only where they were seen to unpack soundly.
void putRawCrcField(std::string &out, std::uint32_t rawCrc)
{
    put16(out, kRawCrcExtraId);
    put16(out, kRawCrcFieldSize);
    put32(out, rawCrc);
}

} // namespace

std::uint16_t nameFlags(std::string_view name)
{
    // The flag is set only when some byte has its high bit set and the whole name is valid UTF-8;
    // a plain ASCII name, or one that is not valid UTF-8, gets 0.
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
    return !ascii && namemask::isValidUtf8(std::string(name)) ? kFlagUtf8 : 0;
}

std::string localHeader(const EntryRecord &entry)
{
    // The timestamp data is always five bytes, so the header's length depends only on the name and
    // localZip64, and a header rebuilt with final sizes fits exactly over the first one.
    const std::string timestamp = encodeExtendedTimestamp(entry.mtime);
    std::string out;
    // Room for the fixed part, the name, a 20-byte ZIP64 field and the timestamp field's four-byte
    // header and data.
    out.reserve(kLocalHeaderSize + entry.name.size() + 20 + 4 + timestamp.size());
    put32(out, kLocalHeaderSignature);
    putCommon(out, entry, entry.localZip64);
    // A local ZIP64 field holds both sizes; the fixed fields then say so.
    put32(out, entry.localZip64 ? kMax32 : entry.compressedSize);
    put32(out, entry.localZip64 ? kMax32 : entry.size);
    put16(out, entry.name.size());
    // The ZIP64 field takes 20 bytes (4 header, 16 data) when present, and the timestamp field
    // takes 4 + 5, so the extra length is 9 or 29.
    put16(out, (entry.localZip64 ? 20 : 0) + 4 + timestamp.size());
    out.append(entry.name);
    if (entry.localZip64) {
        put16(out, kZip64ExtraId);
        put16(out, 16);
        // The uncompressed size comes before the compressed one, the order the format gives them.
        put64(out, entry.size);
        put64(out, entry.compressedSize);
    }
    put16(out, kExtendedTimestampId);
    put16(out, timestamp.size());
    out.append(timestamp);
    return out;
}

void appendCentralRecord(std::string &out, const EntryRecord &entry)
{
    const std::string timestamp = encodeExtendedTimestamp(entry.mtime);
    std::string zip64;
    // Only values that do not fit go in the ZIP64 field, in the order size, compressed size,
    // offset. 0xffffffff itself counts as not fitting because it is the marker. Example: size 5
    // GiB, compressed 3 GiB and offset 10 give one 8-byte value, the size.
    for (const std::uint64_t value : {entry.size, entry.compressedSize, entry.offset}) {
        if (value >= kMax32) {
            put64(zip64, value);
        }
    }
    // Type and permission bits only: a set-user-ID, set-group-ID or sticky bit would come back on
    // extraction. The MS-DOS folder attribute beside them, for readers that look only at the low byte.
    const std::uint32_t stored = entry.mode & (S_IFMT | S_IRWXU | S_IRWXG | S_IRWXO);
    const std::uint32_t dosAttributes = S_ISDIR(entry.mode) ? 0x10 : 0;
    put32(out, kCentralRecordSignature);
    put16(out, kMadeByUnix);
    putCommon(out, entry, !zip64.empty());
    put32(out, limited32(entry.compressedSize));
    put32(out, limited32(entry.size));
    put16(out, entry.name.size());
    // The sum must match the fields appended below: ZIP64 (4 + its values), timestamp (4 + 5), and
    // 8 bytes each for the nanoseconds and raw CRC fields when given.
    put16(out, (zip64.empty() ? 0 : 4 + zip64.size()) + 4 + timestamp.size() +
                   (entry.rawCrc ? 4 + kRawCrcFieldSize : 0) + (entry.nanos ? 4 + kNanosecondsFieldSize : 0));
    put16(out, 0); // comment
    put16(out, 0); // disk
    put16(out, 0); // internal attributes
    // External attributes: the Unix mode in the high half, the MS-DOS attributes in the low.
    put32(out, (stored << 16) | dosAttributes);
    put32(out, limited32(entry.offset));
    out.append(entry.name);
    if (!zip64.empty()) {
        put16(out, kZip64ExtraId);
        put16(out, zip64.size());
        out.append(zip64);
    }
    put16(out, kExtendedTimestampId);
    put16(out, timestamp.size());
    out.append(timestamp);
    if (entry.nanos) {
        put16(out, kNanosecondsExtraId);
        put16(out, kNanosecondsFieldSize);
        put32(out, *entry.nanos);
    }
    // last, as a moved record has it
    if (entry.rawCrc) {
        putRawCrcField(out, *entry.rawCrc);
    }
}

// The fixed 46 bytes plus the name, extra and comment lengths stored at offsets 28, 30 and 32.
std::size_t centralRecordSize(const unsigned char *record)
{
    return kCentralFixed + le16(record + 28) + le16(record + 30) + le16(record + 32);
}

bool appendMovedCentralRecord(std::string &out, std::string_view record, std::uint64_t offset,
                              std::optional<std::uint32_t> rawCrc)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(record.data());
    const std::size_t nameLength = le16(bytes + 28);
    const std::size_t extraLength = le16(bytes + 30);
    const std::size_t commentLength = le16(bytes + 32);
    // The fixed fields at 24 and 20 hold the uncompressed and compressed sizes. The offset comes
    // from the caller, so the old record's offset, fixed or ZIP64, is never read.
    std::uint64_t values[3] = {le32(bytes + 24), le32(bytes + 20), offset}; // size, compressed, offset
    const unsigned char *extra = bytes + kCentralFixed + nameLength;
    // The old ZIP64 field's values replace the fixed fields set to their maximum, in this order.
    std::string otherFields;
    // Walks the extra area one field at a time, each with a two-byte ID and a two-byte length; a
    // field whose data runs past the area rejects the whole record.
    for (std::size_t at = 0; at + 4 <= extraLength;) {
        const std::size_t length = le16(extra + at + 2);
        if (at + 4 + length > extraLength) {
            return false;
        }
        if (le16(extra + at) == kZip64ExtraId) {
            std::size_t used = 0;
            // Only a size whose fixed field holds 0xffffffff takes an 8-byte value, in order.
            // Example: compressed field 0xffffffff and size field 1000 read the compressed size
            // from the field's first 8 bytes. An old ZIP64 offset or disk number after it is
            // dropped with the field.
            for (int i = 0; i < 2; ++i) {
                if (values[i] == kMax32) {
                    if (used + 8 > length) {
                        return false;
                    }
                    values[i] = le64(extra + at + 4 + used);
                    used += 8;
                }
            }
        } else if (le16(extra + at) != kRawCrcExtraId) {
            otherFields.append(reinterpret_cast<const char *>(extra + at), 4 + length);
        }
        at += 4 + length;
    }
    if (rawCrc) {
        putRawCrcField(otherFields, *rawCrc);
    }
    std::string zip64;
    // The new ZIP64 field is built from the final values, so a new offset can add the field or
    // leave it out.
    for (const std::uint64_t value : values) {
        if (value >= kMax32) {
            put64(zip64, value);
        }
    }
    const std::size_t newExtra = otherFields.size() + (zip64.empty() ? 0 : 4 + zip64.size());
    // The record's extra length field holds only 16 bits.
    if (newExtra > 0xffff) {
        return false;
    }
    const std::size_t start = out.size();
    // The fixed part is copied, then patched: both sizes, the local header offset, the disk number
    // and the extra length.
    out.append(record.substr(0, kCentralFixed));
    set32(out, start + 20, limited32(values[1]));
    set32(out, start + 24, limited32(values[0]));
    set32(out, start + 42, limited32(offset));
    out[start + 34] = out[start + 35] = 0; // disk: any ZIP64 value for it is dropped with the old field
    out[start + 30] = static_cast<char>(newExtra & 0xff);
    out[start + 31] = static_cast<char>(newExtra >> 8);
    // A record that now needs ZIP64 has its version needed raised to 45; a higher version stays.
    if (!zip64.empty() && le16(bytes + 6) < kNeedsZip64) {
        out[start + 6] = static_cast<char>(kNeedsZip64);
        out[start + 7] = 0;
    }
    out.append(record.substr(kCentralFixed, nameLength));
    if (!zip64.empty()) {
        put16(out, kZip64ExtraId);
        put16(out, zip64.size());
        out.append(zip64);
    }
    out.append(otherFields);
    out.append(record.substr(kCentralFixed + nameLength + extraLength, commentLength));
    return true;
}

std::string endRecords(std::uint64_t count, std::uint64_t size, std::uint64_t offset,
                       std::string_view comment)
{
    std::string out;
    // ZIP64 records are needed once a count reaches 0xffff or the size or offset reaches
    // 0xffffffff, the plain record's markers.
    const bool zip64 = count >= 0xffff || size >= kMax32 || offset >= kMax32;
    if (zip64) {
        // ZIP64 end record, 56 bytes in all: the 44 counts those after its signature and size
        // field.
        put32(out, 0x06064b50);
        put64(out, 44); // the record's size after this field
        put16(out, kNeedsZip64);
        put16(out, kNeedsZip64);
        put32(out, 0); // this disk
        put32(out, 0); // the directory's disk
        put64(out, count);
        put64(out, count);
        put64(out, size);
        put64(out, offset);
        // ZIP64 locator: disk 0, the ZIP64 end record's offset and one disk in all. The ZIP64
        // record follows right after the directory, at offset + size.
        put32(out, 0x07064b50);
        put32(out, 0);
        put64(out, offset + size); // where the ZIP64 end record is
        put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // With ZIP64, the counts, size and offset are left at their maxima here, so readers take them
    // from the ZIP64 record.
    put16(out, std::min<std::uint64_t>(count, 0xffff));
    put16(out, std::min<std::uint64_t>(count, 0xffff));
    put32(out, limited32(size));
    put32(out, limited32(offset));
    put16(out, comment.size());
    out.append(comment);
    return out;
}

} // namespace winrar
