// What tells a file written after the walk from the one the walk saw where its size and whole seconds stay
// the same (a database rewritten in place within a second, a writer that puts the time back): the
// nanoseconds of its modification time and its change time, mixed into 32 bits.
#pragma once

#include <cstdint>
#include <sys/stat.h>

namespace winrar {

inline std::uint32_t changeStamp(const struct stat &st)
{
    const std::uint64_t mixed = static_cast<std::uint64_t>(st.st_mtim.tv_nsec) * 0x9e3779b97f4a7c15u ^
                                static_cast<std::uint64_t>(st.st_ctim.tv_sec) * 0xc2b2ae3d27d4eb4fu ^
                                static_cast<std::uint64_t>(st.st_ctim.tv_nsec);
    return static_cast<std::uint32_t>(mixed ^ (mixed >> 32));
}

} // namespace winrar
