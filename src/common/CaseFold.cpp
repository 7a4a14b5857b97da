/*
 * Folds file names for case-insensitive comparison and probes which names a directory treats as
 * one entry. caseFolded walks a UTF-8 name: it lowercases ASCII directly, and for other valid code
 * points it decodes, folds through the locale's wide-character tables and encodes again. Invalid
 * bytes are copied as they are. takenByEarlierName creates the given names one after another in a
 * scratch directory and records which ones the file system already reports as present.
 */
#include "common/CaseFold.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <wctype.h>

namespace common {

namespace {

// The case tables of C.UTF-8 (Debian's glibc always has it); none, and so ASCII only, where it is missing.
locale_t unicodeCase()
{
    // Initialised once on first call; the locale is never freed and serves the whole process. The
    // names are tried in order.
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

// The code point of the UTF-8 sequence at name[i] and its length; length 0 when it is not valid UTF-8.
std::pair<char32_t, std::size_t> decode(std::string_view name, std::size_t i)
{
    const auto byte = [&](std::size_t k) {
        return static_cast<unsigned char>(name[k]);
    };
    const unsigned char lead = byte(i);
    // Lead bytes 0x80..0xC1 are continuation bytes or would start overlong two-byte forms, so they
    // get length 0; a lead above 0xF4 would exceed 0x10FFFF.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > name.size()) {
        return {0, 0};
    }
    // Keeps the payload bits of the lead: 0x7F >> 2 = 0x1F for length 2, 0x0F for 3, 0x07 for 4.
    char32_t c = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return {0, 0};
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // Two-byte overlongs are already ruled out by the lead >= 0xC2 test; surrogate code points are
    // rejected as well.
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return {0, 0};
    }
    return {c, length};
}

void encode(char32_t c, std::string &out)
{
    // The inverse of decode; it only gets code points decode accepted or their case mappings.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string caseFolded(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    const locale_t locale = unicodeCase();
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x80) {
            // ASCII is folded without the locale, so it still folds when no Unicode locale was
            // found.
            out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
            ++i;
            continue;
        }
        const auto [c, length] = decode(name, i);
        if (length == 0) {
            // An invalid byte is copied unchanged and only one byte is consumed, so folding never
            // fails and different invalid names stay different.
            out += static_cast<char>(byte);
            ++i;
            continue;
        }
        const auto wide = static_cast<wint_t>(c);
        // Upper then lower brings both members of a case pair to one form. Without a locale,
        // non-ASCII characters pass through unfolded.
        encode(locale ? static_cast<char32_t>(towlower_l(towupper_l(wide, locale), locale)) : c, out);
        i += length;
    }
    return out;
}

std::vector<bool> takenByEarlierName(int dirFd, const std::string &probeName,
                                     const std::vector<std::string> &names)
{
    // All false when the probe directory cannot be created, for example when it already exists.
    std::vector<bool> taken(names.size(), false);
    if (mkdirat(dirFd, probeName.c_str(), 0700) != 0) {
        return taken;
    }
    // If this open fails, probe is negative, so the loop does nothing and the directory is still
    // removed below.
    const int probe = openat(dirFd, probeName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::vector<const std::string *> made;
    for (std::size_t i = 0; probe >= 0 && i < names.size(); ++i) {
        struct stat st {};
        // An entry that already exists was made for an earlier name that the file system takes for
        // this one. Example: on a case-insensitive system, names {"A", "a"} create "A", then find
        // "a", giving {false, true}.
        if (fstatat(probe, names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            taken[i] = true;
        } else if (const int fd =
                       openat(probe, names[i].c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                   fd >= 0) {
            close(fd);
            made.push_back(&names[i]);
        }
    }
    // The files go first because AT_REMOVEDIR needs an empty directory; made points into names,
    // which outlives this loop.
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
