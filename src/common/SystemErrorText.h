// The German text for a system error number, one wording for every message and log line of the program and
// its companion programs (the C library's texts are English).
#pragma once

#include <string>

namespace common {

// A short German description of an errno value without a closing full stop ("Zugriff verweigert"); a value
// without a text of its own gives "Systemfehler N".
std::string systemErrorText(int error);

} // namespace common
