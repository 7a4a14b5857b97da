// A safe form of names for output lines.
#pragma once

#include <string>
#include <string_view>

namespace winrar {

// The name with every control character replaced by "?", so that one name never breaks an output line.
std::string printableName(std::string_view name);

} // namespace winrar
