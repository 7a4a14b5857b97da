/*
 * Matches file names against a mask with "?" and "*", case-insensitively: mask and name are each
 * decoded from UTF-8 into characters and lowercased, by hand for ASCII and by a C.UTF-8 locale for
 * other characters when one exists. isValidUtf8 checks that decoding meets no byte that
 * utf8::isEscapedByte flags.
 */
#include "common/NameMask.h"

#include "common/Utf8Escape.h"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <vector>

namespace namemask {
namespace {

// Case folding independent of the process locale: a UTF-8 locale object when the system has one, else ASCII.
char32_t fold(char32_t c)
{
    // Made once; when C.UTF-8 is missing, only ASCII letters are folded. Unlike clashKey this
    // folds to lower case only.
    static const locale_t utf8Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (c < 0x80) {
        // 32 is 'a' - 'A'.
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    }
    if (utf8Locale != static_cast<locale_t>(nullptr) && !utf8::isEscapedByte(c)) {
        return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8Locale));
    }
    return c;
}

std::vector<char32_t> foldedCharacters(std::string_view text)
{
    std::vector<char32_t> result;
    result.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        result.push_back(fold(utf8::decodeAt(text, pos)));
    }
    return result;
}

} // namespace

bool isValidUtf8(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        if (utf8::isEscapedByte(utf8::decodeAt(text, pos))) {
            return false;
        }
    }
    return true;
}

bool matchesMask(std::string_view mask, std::string_view name)
{
    // "*.*" matches every name, one without a dot too.
    if (mask == "*.*" || mask == "*") {
        return true;
    }
    const std::vector<char32_t> m = foldedCharacters(mask);
    const std::vector<char32_t> n = foldedCharacters(name);
    // Iterative wildcard match with one backtracking point for the last "*".
    std::size_t mi = 0, ni = 0, starMask = std::string_view::npos, starName = 0;
    while (ni < n.size()) {
        // "?" stands for exactly one decoded character, never none: "a?c" matches "abc" but not
        // "ac".
        if (mi < m.size() && (m[mi] == U'?' || m[mi] == n[ni])) {
            ++mi, ++ni;
        } else if (mi < m.size() && m[mi] == U'*') {
            // The star first matches nothing; its place in mask and name is kept for backtracking.
            starMask = mi++;
            starName = ni;
        } else if (starMask != std::string_view::npos) {
            // On a mismatch the last star takes one more name character: "*.txt" against "a.b.txt"
            // fails at "b", retries from "b", and matches at the second dot.
            mi = starMask + 1;
            ni = ++starName;
        } else {
            return false;
        }
    }
    // Stars left at the end of the mask match the empty rest: "abc*" matches "abc".
    while (mi < m.size() && m[mi] == U'*') {
        ++mi;
    }
    return mi == m.size();
}

} // namespace namemask
