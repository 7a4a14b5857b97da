// One file or symbolic link of the copy into target 2, copied from one open folder into another. Safe to call
// from several threads at once (each on its own entry).
#pragma once

#include <string>
#include <sys/stat.h>
#include <vector>

namespace foldercopy {

// How an entry went.
struct EntryOutcome {
    int error = 0;         // 0: copied or left alone
    bool atSource = false; // the error concerns the source entry, not its copy
    bool changed = false;  // the destination folder was written (its time must be set again)
};

// What the destination folder holds under an entry's name.
enum class Existing {
    None,   // nothing
    Same,   // a file of the source file's size and modification time, or a link of its time that points to
            // the same: taken as its copy
    Other,  // anything else that the copy replaces (a file, a link)
    Folder, // a folder, which the copy does not replace
};

// Looks at the entry name of toDir, for the source entry st in fromDir. coarseTimes: toDir keeps 2-second
// times (see common/FileTimes.h).
Existing existingCopy(int fromDir, int toDir, const std::string &name, const struct stat &st,
                      bool coarseTimes);

// The permission bits that a file created in the folder loses: the process's umask, or all of them when that
// is not known (a default ACL decides instead, or the umask could not be read).
constexpr mode_t kUnknownCreationMask = 07777;

// Copies the regular file name of the folder fromDir into the folder toDir, its content, mode and time. st is
// the source's (lstat), existing what toDir holds under that name: Same is left alone, a Folder is a failure.
// creationMask: see kUnknownCreationMask; a new file that gets its mode when it is made needs no change of
// mode afterwards.
EntryOutcome copyFile(int fromDir, int toDir, const std::string &name, const struct stat &st,
                      Existing existing, mode_t creationMask);

// Copies the symbolic link name as a link (never followed), with its time.
EntryOutcome copyLink(int fromDir, int toDir, const std::string &name, const struct stat &st,
                      Existing existing);

// Whether toDir takes the last of names (all of one clash key) for an earlier one,
// asked with a probe folder of the copy's own (see common/NameClash.h).
bool takenByEarlierName(int toDir, const std::vector<std::string> &names);

} // namespace foldercopy
