// Names that a target on exFAT, FAT or a Windows share takes for one: "Bild.JPG" and "bild.jpg", "Äpfel" and
// "äpfel", and there also "Notiz." and "Notiz" (such file systems drop dots at the end of a name). The second
// copy would replace the first. Both copies look for such names in each folder and ask the target itself
// whether they clash there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace common {

// Why such a name was not copied, in the words of both copies' failure lines.
inline constexpr const char *kClashReason =
    "dort zählen Groß- und Kleinschreibung und Punkte am Namensende nicht";

// The name with every letter in one case, by Unicode's simple mappings (both ways, so that "ς" and "σ" meet
// in "σ"), and without dots and blanks at its end. Two names whose keys differ are never one name on any of
// those file systems; two that agree may be, which only the target can tell. Bytes that are not UTF-8 stay
// as they are.
std::string clashKey(std::string_view name);

// Asks the folder dirFd which of `names` (of one clash key, in the order they are copied) it takes for an
// earlier one: each is made as an empty file in a new probe folder probeName (a temporary name of the
// copies), unless a lookup there already finds it. True at each name that would replace an earlier one; all
// false when the probe cannot be made (each copy then meets the target's error itself). The probe folder is
// removed again.
std::vector<bool> takenByEarlierName(int dirFd, const std::string &probeName,
                                     const std::vector<std::string> &names);

} // namespace common
