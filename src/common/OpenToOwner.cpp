#include "common/OpenToOwner.h"

#include <unistd.h>

namespace common {

bool openToOwner(int fd, const struct stat &st)
{
    constexpr mode_t kNeeded = S_IWUSR | S_IXUSR;
    if ((st.st_mode & kNeeded) == kNeeded) {
        return false; // the usual case, without asking who we are
    }
    const uid_t self = geteuid();
    if (self == 0 || st.st_uid != self) {
        return false;
    }
    return fchmod(fd, (st.st_mode & 07777) | kNeeded) == 0;
}

} // namespace common
