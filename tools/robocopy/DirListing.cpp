/*
 * Reads one source folder and its destination folder into name-sorted entry lists, finds a source
 * entry's counterpart by binary search, groups names a target may take for one, and tells folders
 * from other entries. readDestination opens the destination itself and stores its stat on the node
 * before listing, and the listing closes both descriptors when it is destroyed.
 */
#include "robocopy/DirListing.h"

#include "common/NameClash.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace robo {

namespace {

// The entries of an open folder without "." and "..", sorted by name; returns 0 or an error number.
int listDir(int fd, std::vector<DirEntry> &out)
{
    // A duplicate is listed because closedir closes the descriptor that fdopendir took, while
    // sourceFd and destinationFd must stay open for the copies.
    const int copy = dup(fd);
    if (copy < 0) {
        return errno;
    }
    DIR *dir = fdopendir(copy);
    if (!dir) {
        const int error = errno;
        close(copy);
        return error;
    }
    // errno is cleared so that a null from readdir can be told apart: 0 means the end, anything
    // else a read error, which is returned with the entries read so far left in out.
    errno = 0;
    while (const dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
            continue;
        }
        out.push_back({name, entry->d_type});
    }
    const int error = errno;
    closedir(dir);
    // The same < ordering on names is what destinationOf's lower_bound relies on.
    std::sort(out.begin(), out.end(), [](const DirEntry &a, const DirEntry &b) { return a.name < b.name; });
    return error;
}

} // namespace

DirListing::~DirListing()
{
    if (sourceFd >= 0) {
        close(sourceFd);
    }
    if (destinationFd >= 0) {
        close(destinationFd);
    }
}

int DirListing::readSource()
{
    return listDir(sourceFd, sources);
}

int DirListing::readDestination()
{
    // below the root no component may be a link: the copy never writes outside the destination
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (node->parent ? O_NOFOLLOW : 0);
    destinationFd = open(node->destinationPath.c_str(), flags);
    if (destinationFd < 0) {
        return errno;
    }
    // The stat comes from the open descriptor, so it describes the folder that is listed;
    // destinationKnown is set only once it succeeded.
    if (fstat(destinationFd, &node->destination) != 0) {
        return errno;
    }
    node->destinationKnown = true;
    return listDir(destinationFd, destinations);
}

const DirEntry *DirListing::destinationOf(const std::string &name) const
{
    const auto found =
        std::lower_bound(destinations.begin(), destinations.end(), name,
                         [](const DirEntry &entry, const std::string &key) { return entry.name < key; });
    return found != destinations.end() && found->name == name ? &*found : nullptr;
}

std::vector<std::vector<std::size_t>> clashingNames(const std::vector<DirEntry> &entries)
{
    std::vector<std::vector<std::size_t>> groups;
    // clash key -> its first entry; once a second one comes, its group's index + entries.size()
    std::unordered_map<std::string, std::size_t> firstOf;
    firstOf.reserve(entries.size());
    const std::size_t grouped = entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto [found, added] = firstOf.try_emplace(common::clashKey(entries[i].name), i);
        if (added) {
            continue;
        }
        // A value below entries.size() is still an entry index, so this is the key's second entry
        // and a new group starts. Example with three entries where 0 and 2 share a key: at i=2 the
        // value 0 is below 3, groups becomes {{0}}, the value becomes 3 + 1 - 1 = 3, and 2 is
        // appended, giving {{0, 2}}.
        if (found->second < grouped) {
            groups.push_back({found->second});
            found->second = grouped + groups.size() - 1;
        }
        groups[found->second - grouped].push_back(i);
    }
    return groups;
}

bool isDirectoryEntry(int dirFd, const DirEntry &entry)
{
    // A type from readdir is used as given, and a link reports DT_LNK, not DT_DIR; only DT_UNKNOWN
    // costs an fstatat, which does not follow links, and a failed stat counts as no folder.
    if (entry.type != DT_UNKNOWN) {
        return entry.type == DT_DIR;
    }
    struct stat st {};
    return fstatat(dirFd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

} // namespace robo
