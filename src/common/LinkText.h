// The text of a symbolic link, read whole whatever its length: both copies make links anew from it and
// compare it to tell a link that is already in place.
#pragma once

#include <cstddef>
#include <string>

namespace common {

// What the link name in the folder dir points to; sizeHint (its lstat size) saves a second read. Empty, with
// errno set, when it cannot be read (a link's text is never empty).
std::string linkText(int dir, const char *name, std::size_t sizeHint);

} // namespace common
