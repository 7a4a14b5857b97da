#include "common/NameMask.h"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <vector>

namespace namemask {
namespace {

// Decodes one UTF-8 sequence at pos; returns 0xDC00 + byte (never a valid character) for an invalid byte.
char32_t decodeOne(std::string_view text, std::size_t &pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    int length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07;
    }
    if (length == 0 || pos + static_cast<std::size_t>(length) > text.size()) {
        ++pos;
        return 0xDC00 + lead;
    }
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + static_cast<std::size_t>(i)]);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return 0xDC00 + lead;
        }
        value = (value << 6) | (next & 0x3F);
    }
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    if (overlong || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
        ++pos;
        return 0xDC00 + lead;
    }
    pos += static_cast<std::size_t>(length);
    return value;
}

// Case folding independent of the process locale: a UTF-8 locale object when the system has one, else ASCII.
char32_t fold(char32_t c)
{
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (c < 0x80) {
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    }
    if (utf8 != static_cast<locale_t>(nullptr) && !(c >= 0xDC80 && c <= 0xDCFF)) {
        return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
    }
    return c;
}

std::vector<char32_t> foldedCharacters(std::string_view text)
{
    std::vector<char32_t> result;
    result.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        result.push_back(fold(decodeOne(text, pos)));
    }
    return result;
}

} // namespace

bool isValidUtf8(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = decodeOne(text, pos);
        if (c >= 0xDC80 && c <= 0xDCFF) {
            return false;
        }
    }
    return true;
}

bool matchesMask(std::string_view mask, std::string_view name)
{
    if (mask == "*.*" || mask == "*") {
        return true;
    }
    const std::vector<char32_t> m = foldedCharacters(mask);
    const std::vector<char32_t> n = foldedCharacters(name);
    // Iterative wildcard match with one backtracking point for the last "*".
    std::size_t mi = 0, ni = 0, starMask = std::string_view::npos, starName = 0;
    while (ni < n.size()) {
        if (mi < m.size() && (m[mi] == U'?' || m[mi] == n[ni])) {
            ++mi, ++ni;
        } else if (mi < m.size() && m[mi] == U'*') {
            starMask = mi++;
            starName = ni;
        } else if (starMask != std::string_view::npos) {
            mi = starMask + 1;
            ni = ++starName;
        } else {
            return false;
        }
    }
    while (mi < m.size() && m[mi] == U'*') {
        ++mi;
    }
    return mi == m.size();
}

} // namespace namemask
