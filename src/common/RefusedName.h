// Names that Linux allows and FAT, exFAT and NTFS under Windows' rules refuse: "Besprechung 10:30.txt",
// "Was?.pdf". A copy onto a USB stick meets them, and what the file system answers then ("Ungültiges
// Argument", from exfat-fuse even "Datei oder Verzeichnis nicht gefunden") does not tell the user what to do.
#pragma once

#include <string>
#include <string_view>

namespace common {

// The first character of name (one path component) that such a file system refuses: one of
// " * : < > ? \ | or a control character; 0 when there is none.
char refusedNameChar(std::string_view name);

// True when making the entry `path` (a name, or a path: its last part counts) in a target failed with error
// because the target refuses a character of its name: one of the errors those file systems give for it
// (EINVAL, ENOENT), and such a character in the name.
bool nameRefused(int error, std::string_view path);

// Why making the entry `path` failed with error, without a closing full stop: the refused character when
// nameRefused, else the system's text for error.
std::string targetNameErrorText(int error, std::string_view path);

} // namespace common
