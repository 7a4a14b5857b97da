// The temporary files robocopy writes before it renames them into place (".robocopy-PID-N.tmp", see
// common/LeftoverFiles.h): made and locked here, and recorded while they exist, so that a signal that ends
// the process removes them first. A new file is written unnamed and needs none (see FileCopier).
#pragma once

#include <functional>
#include <string>

namespace robo {

// A name unique to this process and call.
std::string temporaryName();

// Creates name in the folder dirFd for writing (new, 0600), locks it and records it. The descriptor, or -1
// with errno (EINTR once the process is ending).
int createTemporary(int dirFd, const std::string &name);

// Gives the open unnamed file fd (O_TMPFILE) the name in dirFd, locks it and records it; false with errno.
bool nameTemporary(int fd, int dirFd, const std::string &name);

// Makes the link name to target in dirFd and records it; false with errno.
bool createTemporaryLink(const std::string &target, int dirFd, const std::string &name);

// Forgets a recorded name once it is renamed into place or removed.
void forgetTemporary(int dirFd, const std::string &name);

// From now on SIGINT, SIGTERM and SIGHUP remove every recorded temporary file and then end the process by
// that signal. Called before any other thread starts, since the signals are taken by a thread of their own.
void removeTemporariesOnSignal();

// Called after each temporary file is made. The program sets none; the kill tests' driver
// (tests/tools/robocopy_paused.cpp) pauses there.
void setTemporaryCreatedHook(std::function<void()> hook);

} // namespace robo
