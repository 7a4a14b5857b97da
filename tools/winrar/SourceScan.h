// The walk over the source folder: which files, links and empty folders a command selects.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace winrar {

// One selected thing below the source folder.
struct SourceItem {
    enum Kind { File, Folder, Link } kind = File;
    std::string name;       // entry name relative to the folder, "/"-separated; folders end in "/"
    std::string path;       // path to open
    std::uint64_t size = 0; // file size at the walk
    std::int64_t mtime = 0; // whole seconds
    std::uint32_t mode = 0; // st_mode (type and permission bits)
    std::string linkTarget; // Link: the link's text
};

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
};

struct ScanResult {
    int folderError = 0;                 // errno when the folder itself cannot be listed (ENOENT: missing)
    std::vector<SourceItem> items;       // in walk order: names sorted within each folder
    std::vector<ScanProblem> unreadable; // folders and files that could not be listed or examined
    std::vector<std::string> unreadableNames; // entry-name prefixes ("sub/") whose content is unknown
    std::vector<std::string> skipped;         // sockets, pipes and devices: nothing to archive
    bool cancelled = false;
};

// Walks request.folder (itself followed when it is a link), never following links below it. The mask applies
// to file and link names; with recurse every subfolder is walked and an empty one whose name matches is
// selected.
ScanResult scanSource(const ScanRequest &request);

} // namespace winrar
