// Pieces of the archiver's output lines: names in a safe form, counts in words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace winrar {

// The name with every control character replaced by "?", so that one name never breaks an output line.
std::string printableName(std::string_view name);

// "1 Eintrag", "0 Einträge", "6 Einträge".
std::string entryCount(std::size_t count);

} // namespace winrar
