// The exit status of a child process as the program and Cmd.exe report it.
#pragma once

namespace common {

// The status of a normal end, 128 + the signal number when the process was killed (as a shell reports it), -1
// for a wait status that tells neither (a stopped process).
int exitStatusOf(int waitStatus);

} // namespace common
