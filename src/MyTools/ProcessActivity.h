// What a started program and every process below it have done so far, read from /proc: the kernel's counts of
// read and write calls and their bytes, and the processor time. A program that waits on a disk or share that
// does not answer moves none of them.
#pragma once

#include "MyTools/InactivityWatch.h"

#include <optional>
#include <sys/types.h>

// Nothing when root is gone or /proc cannot be read. A process whose counts are not readable (another
// user's) adds its processor time only.
std::optional<WorkSample> processTreeWork(pid_t root);
