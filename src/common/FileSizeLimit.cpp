/*
 * Maps a file system's statfs type to the largest file it can hold, and asks statfs for the type
 * of the file system under a path.
 */
#include "common/FileSizeLimit.h"

#include <linux/magic.h>
#include <sys/statfs.h>

namespace common {

namespace {

// 4 GiB - 1 bytes, the largest value of an unsigned 32-bit size.
constexpr std::uint64_t kFatLargest = 0xFFFFFFFFu;

} // namespace

std::uint64_t largestFileOn(long fileSystemType)
{
    return fileSystemType == MSDOS_SUPER_MAGIC ? kFatLargest : kNoFileSizeLimit; // vfat and msdos
}

std::uint64_t largestFile(const char *path)
{
    struct statfs fs {};
    return statfs(path, &fs) == 0 ? largestFileOn(static_cast<long>(fs.f_type)) : kNoFileSizeLimit;
}

} // namespace common
