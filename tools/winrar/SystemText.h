// German texts for system errors and a safe form of names for output lines.
#pragma once

#include <string>
#include <string_view>

namespace winrar {

// A short German description of an errno value ("Zugriff verweigert"); unknown values give "Systemfehler N".
std::string describeError(int errorNumber);

// The name with every control character replaced by "?", so that one name never breaks an output line.
std::string printableName(std::string_view name);

} // namespace winrar
