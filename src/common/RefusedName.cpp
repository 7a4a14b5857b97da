#include "common/RefusedName.h"

#include "common/SystemErrorText.h"

#include <cerrno>

namespace common {

char refusedNameChar(std::string_view name)
{
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || std::string_view("\"*:<>?\\|").find(c) != std::string_view::npos) {
            return c;
        }
    }
    return 0;
}

bool nameRefused(int error, std::string_view name)
{
    return (error == EINVAL || error == ENOENT) && refusedNameChar(name) != 0;
}

std::string targetNameErrorText(int error, std::string_view name)
{
    if (!nameRefused(error, name)) {
        return systemErrorText(error);
    }
    const char c = refusedNameChar(name);
    const std::string what = static_cast<unsigned char>(c) < 0x20
                                 ? std::string("ein Steuerzeichen")
                                 : "das Zeichen \"" + std::string(1, c) + "\"";
    return "Der Zieldatenträger erlaubt " + what +
           " in Namen nicht; FAT, exFAT und NTFS erlauben keines von \" * : < > ? \\ |";
}

} // namespace common
