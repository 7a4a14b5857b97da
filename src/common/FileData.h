// The data of one open file copied into another: in the kernel (copy_file_range) where the file systems allow
// it, else by reading and writing. Shared by robocopy and the copy into target 2, so that both take the same
// way round file systems that refuse the kernel's copy.
#pragma once

#include <sys/types.h>

namespace filedata {

// Copies as many bytes as `expectedSize` said when the source was looked at (the copy then gets that moment's
// time), fewer should it have shrunk since, from both descriptors' current offsets (expected at 0). Returns 0
// or an error number.
int copy(int in, int out, off_t expectedSize);

} // namespace filedata
