/*
 * Joins a folder and a name, adding a slash only where the folder does not already end with one.
 */
#include "common/JoinPath.h"

namespace common {

std::string joinPath(const std::string &dir, const std::string &name)
{
    if (dir.empty() || dir.back() == '/') {
        return dir + name;
    }
    return dir + '/' + name;
}

} // namespace common
