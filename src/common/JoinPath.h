// Joining a folder and a name into one path, the same way wherever the program or a companion program does
// it.
#pragma once

#include <string>

namespace common {

// dir + "/" + name; no second "/" when dir already ends with one ("/" gives "/name"), and name alone when dir
// is empty.
std::string joinPath(const std::string &dir, const std::string &name);

} // namespace common
