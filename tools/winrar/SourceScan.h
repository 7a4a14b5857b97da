// The walk over the source folder: which files, links and empty folders a command selects.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace winrar {

// One selected thing below the source folder, in few bytes: a walk may select millions. Its name (and a
// link's text) lie in the scan's arena.
struct SourceItem {
    enum Kind : std::uint8_t { File, Folder, Link } kind = File;
    // Ours, with the owner's read permission: a file that opening need not try before it is planned. (Its
    // read may still fail; that is handled as for a file that changes after the walk.)
    bool readableByOwner = false;
    std::uint16_t mode = 0;       // st_mode (type and permission bits, which take 16)
    std::uint32_t nameLength = 0; // entry name relative to the folder, "/"-separated; folders end in "/"
    std::uint64_t size = 0;       // file size at the walk; a link's text's length
    std::int64_t mtime = 0;       // whole seconds
    std::uint64_t nameAt = 0;     // in ScanResult::arena: the entry name, then a link's text
    std::uint32_t nanos = 0;      // the modification time's nanoseconds
    std::uint32_t stamp = 0;      // changeStamp at the walk
};
static_assert(sizeof(SourceItem) == 40, "a million items are 40 MB");

// A problem met on the walk: path and errno.
struct ScanProblem {
    std::string path;
    int error = 0;
};

struct ScanRequest {
    std::string folder;
    std::string mask;
    bool recurse = false;
    std::vector<std::pair<dev_t, ino_t>>
        excluded; // files and folders never selected (the archive, its temporary file, -x paths)
    std::vector<std::string> excludedNames; // -x name patterns
    const std::atomic<bool> *cancel = nullptr;
    unsigned threads = 1; // folders walked at once; the result is the same for any number
};

struct ScanResult {
    int folderError = 0;                 // errno when the folder itself cannot be listed (ENOENT: missing)
    std::string folder;                  // the folder walked
    std::vector<SourceItem> items;       // in walk order: names sorted within each folder
    std::string arena;                   // the items' names and links' texts, one after the other
    std::vector<ScanProblem> unreadable; // folders and files that could not be listed or examined
    std::vector<std::string> unreadableNames; // entry-name prefixes ("sub/") whose content is unknown
    std::vector<std::string> skipped;         // sockets, pipes and devices: nothing to archive
    std::vector<std::string> passedFolders;   // without recurse: the subfolders passed over ("sub/"), sorted
    bool cancelled = false;

    std::string_view nameOf(const SourceItem &item) const
    {
        return {arena.data() + item.nameAt, item.nameLength};
    }
    // Link: the link's text.
    std::string_view linkTargetOf(const SourceItem &item) const
    {
        return {arena.data() + item.nameAt + item.nameLength, static_cast<std::size_t>(item.size)};
    }
    // The path to open.
    std::string pathOf(const SourceItem &item) const;
};

// Walks request.folder (itself followed when it is a link), never following links below it. The mask applies
// to file and link names; with recurse every subfolder is walked and an empty one whose name matches is
// selected.
ScanResult scanSource(const ScanRequest &request);

} // namespace winrar
