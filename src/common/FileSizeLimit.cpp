#include "common/FileSizeLimit.h"

#include <sys/statfs.h>

namespace common {

namespace {

constexpr long kMsdosMagic = 0x4d44; // vfat and msdos by the kernel's drivers
constexpr std::uint64_t kFatLargest = 0xFFFFFFFFu;

} // namespace

std::uint64_t largestFileOn(long fileSystemType)
{
    return fileSystemType == kMsdosMagic ? kFatLargest : kNoFileSizeLimit;
}

std::uint64_t largestFile(const char *path)
{
    struct statfs fs {};
    return statfs(path, &fs) == 0 ? largestFileOn(static_cast<long>(fs.f_type)) : kNoFileSizeLimit;
}

} // namespace common
