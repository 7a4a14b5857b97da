// The data of one open file copied into another: in the kernel (copy_file_range) where the file systems allow
// it, else by reading and writing. The holes of a sparse file stay holes, so that a disk image or a database
// with a few GiB in use takes no more than that on the target. Shared by robocopy and the copy into target 2,
// so that both take the same way round file systems that refuse the kernel's copy.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace filedata {

// Copies as many bytes as `source.st_size` said when the source was looked at (the copy then gets that
// moment's time), fewer should it have shrunk since, from the start of in to the same places of out. `out`
// must be empty: holes are skipped, not written. Returns 0 or an error number.
int copy(int in, int out, const struct stat &source);

} // namespace filedata
