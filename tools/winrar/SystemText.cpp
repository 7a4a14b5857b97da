/*
 * Formats names and entry counts for output lines.
 */
#include "winrar/SystemText.h"

namespace winrar {

std::string printableName(std::string_view name)
{
    std::string result(name);
    for (char &c : result) {
        // Compared as unsigned, so bytes from 128 up, as in UTF-8 names, stay as they are.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) {
            c = '?';
        }
    }
    return result;
}

std::string entryCount(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " Eintrag" : " Einträge");
}

} // namespace winrar
