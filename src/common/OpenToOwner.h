// A copy folder that its owner may not write into: the copy of a read-only source folder, made by an earlier
// run, would take no new or changed file. Both copies (robocopy into target 1, the program's own into target
// 2) open such a folder to its owner while they fill it and give it its mode again when it is done.
#pragma once

#include <sys/stat.h>

namespace common {

// Adds the owner's write and search permission to the open folder fd whose stat is st, when the running user
// owns it and lacks them; returns whether it did. Root writes anyway, and another user's folder stays as it
// is.
bool openToOwner(int fd, const struct stat &st);

} // namespace common
