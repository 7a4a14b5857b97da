/*
 * Decides which names a case-insensitive target may take for one, and asks the target itself.
 * clashKey folds ASCII letters directly and other characters first to upper and then to lower case
 * in a UTF-8 locale found once, then drops dots and blanks at the end. takenByEarlierName makes a
 * probe folder, creates each name in it with O_EXCL in the given order, and marks a name whose
 * lookup already finds an entry; then it removes the files it made and the folder.
 */
#include "common/NameClash.h"

#include "common/Utf8Escape.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

namespace common {

namespace {

// The case tables of C.UTF-8 (Debian's glibc always has it); none, and so ASCII only, where it is missing.
locale_t unicodeCase()
{
    // Looked up once and kept for the life of the process; the first locale the system has wins.
    static const locale_t locale = [] {
        for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            if (const locale_t found = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) {
                return found;
            }
        }
        return static_cast<locale_t>(nullptr);
    }();
    return locale;
}

} // namespace

std::string clashKey(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    const locale_t locale = unicodeCase();
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x80) {
            // ASCII is folded by hand, without the locale.
            out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
            ++i;
            continue;
        }
        const char32_t c = utf8::decodeAt(name, i);
        // Characters that utf8::isEscapedByte flags, and all characters when no locale was found,
        // are appended unfolded.
        const bool fold = locale && !utf8::isEscapedByte(c);
        const auto wide = static_cast<wint_t>(c);
        utf8::append(out, fold ? static_cast<char32_t>(towlower_l(towupper_l(wide, locale), locale)) : c);
    }
    // "Notiz. " and "Notiz." both end as "notiz".
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

std::vector<bool> takenByEarlierName(int dirFd, const std::string &probeName,
                                     const std::vector<std::string> &names)
{
    std::vector<bool> taken(names.size(), false);
    // A failed mkdirat (the name exists, or no right to write) leaves every name false.
    if (mkdirat(dirFd, probeName.c_str(), 0700) != 0) {
        return taken;
    }
    const int probe = openat(dirFd, probeName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::vector<const std::string *> made;
    for (std::size_t i = 0; probe >= 0 && i < names.size(); ++i) {
        struct stat st {};
        // A lookup that finds an entry means that the target takes this name for one made earlier
        // in the list: with {"Bild.JPG", "bild.jpg"} the first is created and, on a
        // case-insensitive target, the second is found, so taken[1] is true.
        if (fstatat(probe, names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            taken[i] = true;
        } else if (const int fd =
                       openat(probe, names[i].c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                   fd >= 0) {
            close(fd);
            made.push_back(&names[i]);
        }
    }
    // Only the files made here are removed, each by its own name, so the folder can then be
    // removed.
    for (const std::string *name : made) {
        unlinkat(probe, name->c_str(), 0);
    }
    if (probe >= 0) {
        close(probe);
    }
    unlinkat(dirFd, probeName.c_str(), AT_REMOVEDIR);
    return taken;
}

} // namespace common
