/*
 * Decodes UTF-8 one character at a time, turning each byte that is not part of a valid sequence
 * into 0xDC00 + byte, and encodes characters back. Valid sequences re-encode to the same bytes and
 * escaped bytes go back to themselves, so decoding a whole string with decodeAt and feeding each
 * result to append gives back the exact input bytes.
 */
#include "common/Utf8Escape.h"

namespace utf8 {

char32_t decodeAt(std::string_view text, std::size_t &pos)
{
    // The caller must keep pos below text.size().
    const auto lead = static_cast<unsigned char>(text[pos]);
    int length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    // Lead bytes 0x80..0xC1 and 0xF5..0xFF keep length 0 and are escaped. C0 and C1 could only
    // start overlong two-byte forms, which is why no overlong test is needed for length 2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07;
    }
    // The lead is at least 0x80 here, so the escape always falls in U+DC80..U+DCFF.
    const char32_t escaped = 0xDC00 + lead;
    if (length == 0 || pos + static_cast<std::size_t>(length) > text.size()) {
        ++pos;
        return escaped;
    }
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + static_cast<std::size_t>(i)]);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return escaped;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // For example, E0 80 80 decodes to 0 (overlong), ED A0 80 to 0xD800 (a surrogate), and F4 90
    // 80 80 to 0x110000 (beyond the range).
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    if (overlong || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
        // Only the lead byte is escaped: a continuation byte never begins a valid sequence, so each of the
        // following bytes is escaped in its turn, as a decoder that skips the whole bad sequence would.
        ++pos;
        return escaped;
    }
    pos += static_cast<std::size_t>(length);
    return value;
}

void append(std::string &out, char32_t c)
{
    // This test must come before the surrogate test, because escaped bytes lie inside the
    // surrogate range.
    if (isEscapedByte(c)) {
        out += static_cast<char>(c - 0xDC00);
        return;
    }
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        c = 0xFFFD;
    }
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

} // namespace utf8
