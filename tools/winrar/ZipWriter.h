// Writes a ZIP archive front to back into the temporary file: each entry's local header and data in turn
// (data that the deflate pipeline compressed, data stored as it is, or an old archive's entry copied raw),
// its central record set aside in a CentralStore, and the directory and end records at the finish. Nothing
// per entry stays in memory but the central record's bytes until they are set aside.
#pragma once

#include "winrar/AtomicArchive.h"
#include "winrar/CentralStore.h"
#include "winrar/DeflatePipeline.h"
#include "winrar/ZipRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace winrar {

// Where the writer reports a file it could not read, so that the update can be redone without it.
struct ReadFailure {
    std::string path;
    int error = 0;
    bool shrank = false; // a file that got shorter while it was read (archived as read, worth a warning)
    std::string shrunkPath;
    bool changed = false; // one that changed otherwise after the walk (archived as read, worth a warning too)
    std::string changedPath;
};

class ZipWriter {
public:
    explicit ZipWriter(AtomicArchive &file, std::size_t centralLimit = 4 << 20)
        : m_file(file), m_central(file, centralLimit)
    {
    }

    // An entry whose data is given (a link's target, nothing for a folder or an empty file), stored.
    bool writeStored(EntryRecord entry, std::string_view data);
    // An entry of file data from job `job` of the pipeline, deflated; entry.size is the planned size. A file
    // that cannot be read is named in failure and ends the writing.
    bool writeDeflated(EntryRecord entry, DeflatePipeline &pipeline, std::size_t job, const std::string &path,
                       ReadFailure &failure);
    // An old archive's entry: bytes [start, end) of oldFd copied as they are, record its central record with
    // the raw CRC field set to rawCrc (given only for an entry found sound) or left out.
    bool carry(int oldFd, std::uint64_t start, std::uint64_t end, std::string_view record,
               std::optional<std::uint32_t> rawCrc);
    // Where the next entry's local header goes.
    std::uint64_t nextOffset() const { return m_file.offset() + (m_carryEnd - m_carryStart); }
    // The central directory and the end records, with the archive's comment.
    bool finish(std::string_view comment = {});

    // errno of a failure to set the directory aside (0: none; writes report through the file).
    int scratchError() const { return m_central.error(); }
    // After finish(): where the central directory begins, and the CRC-32 of everything from there to the end
    // as it was made (the read-back holds the file to it: no check of the entries covers those bytes).
    std::uint64_t tailOffset() const { return m_tailOffset; }
    std::uint32_t tailCrc() const { return m_tailCrc; }

private:
    bool flushCarried();
    bool addCentral(const EntryRecord &entry);

    AtomicArchive &m_file;
    CentralStore m_central;
    // Carried entries that lie one after the other in the old archive are copied in one go.
    int m_carryFd = -1;
    std::uint64_t m_carryStart = 0;
    std::uint64_t m_carryEnd = 0;
    std::uint64_t m_tailOffset = 0;
    std::uint32_t m_tailCrc = 0;
};

} // namespace winrar
