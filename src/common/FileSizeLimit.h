// The largest file a target can hold. FAT (most USB sticks up to 32 GB) holds no file of 4 GiB or more; a
// copy that did not know would write 4 GiB onto the stick before the file system refused it, on every run.
#pragma once

#include <cstdint>

namespace common {

inline constexpr std::uint64_t kNoFileSizeLimit = UINT64_MAX;

// The largest file size on a file system of this statfs type: 4 GiB - 1 on FAT, no limit for any other.
std::uint64_t largestFileOn(long fileSystemType);

// The same for the file system that holds path; no limit when it cannot be asked.
std::uint64_t largestFile(const char *path);

} // namespace common
