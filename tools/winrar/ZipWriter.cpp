#include "winrar/ZipWriter.h"

#include <libdeflate.h>
#include <zlib.h>

namespace winrar {
namespace {

// Incompressible data grows by its stored blocks' headers: beyond this a deflated entry may need 64-bit
// sizes, and its local header takes a ZIP64 field from the start.
bool mayReach4GiB(std::uint64_t size)
{
    return size >= kMax32 - size / 4096 - (1 << 16);
}

} // namespace

bool ZipWriter::addCentral(const EntryRecord &entry)
{
    appendCentralRecord(m_central.buffer(), entry);
    return m_central.added();
}

bool ZipWriter::writeStored(EntryRecord entry, std::string_view data)
{
    if (!flushCarried()) {
        return false;
    }
    entry.method = kMethodStored;
    entry.size = entry.compressedSize = data.size();
    entry.crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(data.data()), static_cast<uInt>(data.size())));
    entry.rawCrc = entry.crc; // stored: the raw bytes are the data
    entry.offset = m_file.offset();
    const std::string header = localHeader(entry);
    return m_file.write(header.data(), header.size()) && m_file.write(data.data(), data.size()) &&
           addCentral(entry);
}

bool ZipWriter::writeDeflated(EntryRecord entry, DeflatePipeline &pipeline, std::size_t job,
                              const std::string &path, ReadFailure &failure)
{
    if (!flushCarried()) {
        return false;
    }
    const std::uint64_t planned = entry.size;
    entry.method = kMethodDeflated;
    entry.offset = m_file.offset();
    entry.localZip64 = mayReach4GiB(planned);
    entry.size = entry.compressedSize = entry.crc = 0;
    std::uint32_t rawCrc = 0;
    const std::size_t pieces = pipeline.pieceCount(job);
    // A file in one piece is known whole before its header is written; a longer one gets its header patched.
    std::unique_ptr<DeflatePiece> piece = pipeline.take(job, 0);
    const bool patched = pieces > 1;
    std::string header = localHeader(entry);
    if (patched && !m_file.write(header.data(), header.size())) {
        return false;
    }
    bool changed = false;
    for (std::size_t next = 1;; ++next) {
        if (piece->error != 0) {
            failure.path = path;
            failure.error = piece->error;
            return false;
        }
        changed = changed || piece->changed;
        entry.crc = entry.size == 0 ? piece->crc
                                    : static_cast<std::uint32_t>(crc32_combine(
                                          entry.crc, piece->crc, static_cast<z_off_t>(piece->inputLength)));
        entry.size += piece->inputLength;
        entry.compressedSize += piece->data.size();
        rawCrc = libdeflate_crc32(rawCrc, piece->data.data(), piece->data.size());
        if (!patched) {
            header = localHeader(entry);
            if (!m_file.write(header.data(), header.size())) {
                return false;
            }
        }
        if (!m_file.write(piece->data.data(), piece->data.size())) {
            return false;
        }
        if (next == pieces) {
            break;
        }
        piece.reset(); // hold no data past use
        piece = pipeline.take(job, next);
    }
    if (entry.size < planned) {
        failure.shrank = true;
        failure.shrunkPath = path;
    } else if (changed) {
        failure.changed = true;
        failure.changedPath = path;
        // What was read is older than the file: an entry a second older than the walk saw has the next run
        // pack the file again, also where the change kept the second.
        --entry.mtime;
        entry.nanos.reset();
    }
    if (patched || changed) {
        // The header again, now with the CRC, the sizes and the time; its length stays the same.
        header = localHeader(entry);
        if (!m_file.writeAt(entry.offset, header.data(), header.size())) {
            return false;
        }
    } else if (!entry.localZip64 && (entry.size >= kMax32 || entry.compressedSize >= kMax32)) {
        return false; // cannot happen: the size was planned below 4 GiB and a file is never read past it
    }
    entry.rawCrc = rawCrc;
    return addCentral(entry);
}

bool ZipWriter::carry(int oldFd, std::uint64_t start, std::uint64_t end, std::string_view record,
                      std::optional<std::uint32_t> rawCrc)
{
    if (m_carryFd != oldFd || start != m_carryEnd) {
        if (!flushCarried()) {
            return false;
        }
        m_carryFd = oldFd;
        m_carryStart = m_carryEnd = start;
    }
    const std::uint64_t offset = m_file.offset() + (m_carryEnd - m_carryStart);
    m_carryEnd = end;
    if (!appendMovedCentralRecord(m_central.buffer(), record, offset, rawCrc)) {
        return false;
    }
    return m_central.added();
}

bool ZipWriter::flushCarried()
{
    if (m_carryEnd == m_carryStart) {
        return true;
    }
    const std::uint64_t length = m_carryEnd - m_carryStart;
    m_carryStart = m_carryEnd;
    return m_file.copyFrom(m_carryFd, m_carryEnd - length, length);
}

bool ZipWriter::finish(std::string_view comment)
{
    if (!flushCarried()) {
        return false;
    }
    const std::uint64_t start = m_file.offset();
    if (!m_central.writeOut()) {
        return false;
    }
    const std::string end = endRecords(m_central.count(), m_central.size(), start, comment);
    m_tailOffset = start;
    m_tailCrc = libdeflate_crc32(m_central.crc(), end.data(), end.size());
    return m_file.write(end.data(), end.size());
}

} // namespace winrar
