/*
 * Finds the character in a path's last component that FAT, exFAT and NTFS refuse, and builds a
 * German message naming it when a failed make is explained by such a character. Any other failure
 * falls back to the general system error text.
 */
#include "common/RefusedName.h"

#include "common/SystemErrorText.h"

#include <cerrno>

namespace common {

namespace {

// Trailing slashes are stripped first, so "a/b//" gives "b". With no slash, rfind gives npos and
// npos + 1 wraps to 0, so the whole name is returned. A lone "/" gives an empty name, which holds
// no refused character.
std::string_view lastPart(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return path.substr(path.rfind('/') + 1);
}

} // namespace

char refusedNameChar(std::string_view name)
{
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are let through, so the bytes of non-ASCII UTF-8 letters are never
        // refused.
        if (byte < 0x20 || std::string_view("\"*:<>?\\|").find(c) != std::string_view::npos) {
            return c;
        }
    }
    return 0;
}

bool nameRefused(int error, std::string_view path)
{
    // Both tests are needed, since EINVAL and ENOENT alone also come from other causes, such as a
    // missing parent folder.
    return (error == EINVAL || error == ENOENT) && refusedNameChar(lastPart(path)) != 0;
}

std::string targetNameErrorText(int error, std::string_view path)
{
    if (!nameRefused(error, path)) {
        return systemErrorText(error);
    }
    const char c = refusedNameChar(lastPart(path));
    const std::string what = static_cast<unsigned char>(c) < 0x20
                                 ? std::string("ein Steuerzeichen")
                                 : "das Zeichen \"" + std::string(1, c) + "\"";
    return "Der Zieldatenträger erlaubt " + what +
           " in Namen nicht; FAT, exFAT und NTFS erlauben keines von \" * : < > ? \\ |";
}

} // namespace common
