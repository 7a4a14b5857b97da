// One source folder while its entries are handled: the open source folder and its destination folder, and
// both listings sorted by name, so that each source entry finds its counterpart by a binary search.
#pragma once

#include "robocopy/DirNode.h"

#include <dirent.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace robo {

struct DirEntry {
    std::string name;
    unsigned char type = DT_UNKNOWN; // as readdir reports it; DT_UNKNOWN on file systems that do not say
};

struct DirListing {
    DirListing() = default;
    DirListing(const DirListing &) = delete;
    DirListing &operator=(const DirListing &) = delete;
    ~DirListing();

    // Reads the entries of the open source folder (sourceFd); returns 0 or an error number.
    int readSource();

    // Opens and reads the destination folder, which must be there; returns 0 or an error number.
    int readDestination();

    // The destination entry of the same name, or null.
    const DirEntry *destinationOf(const std::string &name) const;

    std::shared_ptr<DirNode> node;
    int sourceFd = -1;
    std::mutex destinationMutex;
    int destinationFd = -1; // set before the entries when the folder is there, else on the first copy into it
    std::vector<DirEntry> sources;
    std::vector<DirEntry> destinations;
};

// The entries whose names a target may take for one, as groups of indices in name order (see
// common/NameClash.h); none in almost every folder.
std::vector<std::vector<std::size_t>> clashingNames(const std::vector<DirEntry> &entries);

// Whether an entry of the open folder dirFd is a folder (not a link to one).
bool isDirectoryEntry(int dirFd, const DirEntry &entry);

} // namespace robo
