// UTF-8 in which every byte string is valid: a byte that is not part of a valid UTF-8 sequence stands for
// itself as a lone surrogate U+DC80..U+DCFF (what Python calls "surrogateescape"), and goes back to the same
// byte. A Linux name is bytes; this is how the program and the companion programs read one as characters
// without losing any of them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace utf8 {

// True for the lone surrogate that stands for one byte of an invalid sequence.
constexpr bool isEscapedByte(char32_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}

// The character at pos, moving pos past it. A byte that begins no valid sequence (a stray continuation byte,
// a cut or overlong sequence, an encoded surrogate, anything beyond U+10FFFF) gives 0xDC00 + the byte, and
// pos moves one byte on.
char32_t decodeAt(std::string_view text, std::size_t &pos);

// Appends c as UTF-8; an escaped byte as that byte; any other lone surrogate, which no byte string decodes
// to, as U+FFFD.
void append(std::string &out, char32_t c);

} // namespace utf8
