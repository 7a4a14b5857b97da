// Copying one directory entry into the destination: a regular file or a symbolic link is written under a
// temporary name in its destination folder and renamed into place, so the real name only ever holds a whole
// copy.
#pragma once

#include "common/FileSizeLimit.h"

#include <cstdint>
#include <sys/stat.h>

namespace robo {

struct CopyFlags {
    bool keepMode = true;  // permission bits (set-user-ID and set-group-ID never: the owner is not kept)
    bool keepTimes = true; // access and modification time, with nanoseconds
    bool ignoreModeErrors = false; // the destination cannot hold permission bits (FAT)
    // A bigger file fails at once with EFBIG (FAT holds none of 4 GiB), before anything is written.
    std::uint64_t largestFile = common::kNoFileSizeLimit;
};

// The outcome of one copy: error 0 on success, else the error number and what was being done.
struct CopyResult {
    int error = 0;
    const char *action = "";
    bool sourceVanished = false; // the source entry no longer exists: nothing to copy
    bool permanent = false;      // reported already, and retrying cannot help
    bool nameRefused = false;    // the target refuses a character of the name (common/RefusedName)
};

// Copies the regular file `name` of the folder sourceDir into the folder destinationDir (both open folder
// descriptors). The data goes through copy_file_range where the kernel offers it, else read and write.
CopyResult copyFile(int sourceDir, int destinationDir, const char *name, const CopyFlags &flags);

// The same for the open regular file `in`, as fstat found it in `source`: it fails with EWOULDBLOCK, placing
// nothing, when the file is no longer so once it has been read.
CopyResult copyOpenFile(int in, const struct stat &source, int destinationDir, const char *name,
                        const CopyFlags &flags);

// Copies the symbolic link `name` as a link (its target text unchanged, never followed).
CopyResult copySymlink(int sourceDir, int destinationDir, const char *name, const struct stat &source,
                       const CopyFlags &flags);

// Whether destinationDir holds a symbolic link `name` with the same target text as the source link.
bool sameSymlink(int sourceDir, int destinationDir, const char *name);

} // namespace robo
