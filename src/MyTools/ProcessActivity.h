// What a started program and every process below it have done so far, read from /proc: the kernel's counts of
// read and write calls and their bytes, and the processor time. A program that waits on a disk or share that
// does not answer moves none of them.
#pragma once

#include "MyTools/InactivityWatch.h"

#include <optional>
#include <sys/types.h>
#include <vector>

// Nothing when root is gone or /proc cannot be read. A process whose counts are not readable (another
// user's) adds its processor time only.
std::optional<WorkSample> processTreeWork(pid_t root);

// The threads of this process now, to tell later which ones a piece of work started.
std::vector<pid_t> ownThreads();

// The same sum for the threads of this process that are not in before: those a piece of work started (and any
// other started since). Nothing when there are none.
std::optional<WorkSample> newThreadsWork(const std::vector<pid_t> &before);
