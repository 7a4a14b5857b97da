// Name masks ("*.*", "*.zip", "Bericht??.doc") matched without regard to case, the same way by the file
// search, robocopy and WinRar.exe. Plain C++, so that the small tools can use it without Qt.
#pragma once

#include <string_view>

namespace namemask {

// True when name (UTF-8) matches mask: "*" stands for any run of characters, "?" for exactly one, every other
// character for itself in either case. "*.*" matches every name, also one without a dot. Bytes that are not
// valid UTF-8 only match themselves.
bool matchesMask(std::string_view mask, std::string_view name);

// True when the text is valid UTF-8 (overlong forms and surrogates rejected).
bool isValidUtf8(std::string_view text);

} // namespace namemask
