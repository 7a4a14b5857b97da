// The check of a whole archive: its central directory read, then every entry checked (EntryChecker) on
// every core, and the entries' places compared, since two entries that share bytes are a damaged (or
// hostile) directory. Used on the archive an update keeps, on every archive it writes before that replaces
// the old one, and by the test command.
#pragma once

#include "winrar/EntryCheck.h"
#include "winrar/ZipDirectory.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace winrar {

struct CheckOptions {
    unsigned threads = 0; // 0: one per core
    const std::atomic<bool> *cancel = nullptr;
    // When not empty, only the entries marked here have their data checked; the others only their place.
    std::vector<bool> only{};
    // An entry whose raw CRC field matches its compressed bytes counts as checked without being decompressed
    // (CheckDepth::Raw), except those for which decompressAnyway (when set) answers true.
    bool trustRawCrc = false;
    std::function<bool(std::size_t)> decompressAnyway{};
    // A raw CRC field that does not match the bytes of an entry that decompressed soundly is a CRC fault (for
    // an archive just written, whose fields must all be right).
    bool rawMustMatch = false;
    // An entry for which checkedBefore (when set) answers where its data ends was checked before, just as the
    // directory describes it, and is not read again.
    std::function<std::optional<std::uint64_t>(std::size_t, const DirectoryEntry &)> checkedBefore{};
};

// A raw CRC as ArchiveReport::rawCrcs holds it: kRawProven marks one measured on an entry found sound.
inline constexpr std::uint64_t kRawProven = std::uint64_t{1} << 32;

struct DamagedEntry {
    std::size_t index = 0;
    EntryFault fault = EntryFault::None;
    int error = 0;
};

struct ArchiveReport {
    ZipDirectory directory;   // directory.ok false: the directory itself is damaged, nothing else was checked
    std::size_t count = 0;    // entries in the directory
    bool overlapping = false; // entries share bytes: the directory cannot be trusted
    std::vector<DamagedEntry> damaged;  // by index
    std::vector<std::size_t> unchecked; // entries that could not be checked (EntryFault::Unchecked)
    std::vector<std::uint64_t> ends;    // per entry: where its data ends (0: its local header is unreadable)
    std::vector<std::uint64_t> rawCrcs; // per entry: kRawProven | the raw CRC of one found sound, else 0
    bool cancelled = false;

    // The directory can be trusted (every entry's verdict then stands on its own).
    bool directorySound() const { return directory.ok && !overlapping; }
    bool sound() const { return directorySound() && damaged.empty() && !cancelled; }
    // A German reason for a directory that cannot be trusted.
    std::string directoryProblem() const;
};

// Checks the archive open at fd, size bytes long.
ArchiveReport checkArchive(int fd, std::uint64_t size, const CheckOptions &options = {});

// Checks the entries of directory, already read from the archive open at fd; the report's directory holds
// no entries.
ArchiveReport checkDirectory(int fd, const ZipDirectory &directory, const CheckOptions &options = {});

// Checks the archive open at fd as checkArchive does, for one whose entries lie in the order of its directory
// (as the writer makes them), a batch of entries at a time: only a batch is held, so any number of entries
// takes little memory. onBatch gets each batch and the index of its first entry before it is checked; it ends
// the check by returning false. The report's directory holds no entries, and an entry that begins before the
// one before it ends counts as overlapping; ends stays empty.
ArchiveReport checkArchiveInOrder(int fd, std::uint64_t size, const CheckOptions &options,
                                  const std::function<bool(std::size_t, const ZipDirectory &)> &onBatch);

// Checks the archive at path (the test command); a file that cannot be opened gives error != 0.
ArchiveReport checkArchiveFile(const std::string &path, const CheckOptions &options, int &error);

} // namespace winrar
