/*
 * Turns a wait status into one exit number; a process killed by signal 9 gives 137.
 */
#include "common/WaitStatus.h"

#include <sys/wait.h>

namespace common {

int exitStatusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus)) {
        return WEXITSTATUS(waitStatus);
    }
    if (WIFSIGNALED(waitStatus)) {
        return 128 + WTERMSIG(waitStatus);
    }
    return -1;
}

} // namespace common
