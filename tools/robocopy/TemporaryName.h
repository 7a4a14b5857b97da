// The names under which a copy is written before it is renamed into place (".robocopy-PID-N.tmp"), and how
// the walk tells one in the destination apart from the user's own files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace robo {

// A name unique to this process and call.
std::string temporaryName();

// The process id in a name that temporaryName() could have made, or nothing for any other name.
std::optional<pid_t> temporaryOwner(std::string_view name);

// A temporary file of a process that still runs is in use; one of a process that is gone was left behind by
// an interrupted run. Neither is an extra of the user's.
enum class Temporary { No, InUse, Stale };

Temporary temporaryKind(std::string_view name);

} // namespace robo
