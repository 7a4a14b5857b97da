#include "MyTools/PathBytes.h"

#include "MyTools/WordScan.h"
#include "common/Utf8Escape.h"

#include <string>
#include <string_view>

namespace {

// The code point at i of a UTF-16 text (a lone surrogate as itself), moving i past it.
char32_t codePointAt(QStringView text, qsizetype &i)
{
    const QChar c = text[i++];
    if (c.isHighSurrogate() && i < text.size() && text[i].isLowSurrogate()) {
        return QChar::surrogateToUcs4(c, text[i++]);
    }
    return c.unicode();
}

bool isAscii(QByteArrayView bytes)
{
    const char *data = bytes.data();
    const auto size = static_cast<std::size_t>(bytes.size());
    std::size_t i = 0;
    for (; i + wordscan::kBytes <= size; i += wordscan::kBytes) {
        if (wordscan::anyHighByte(wordscan::load(data + i))) {
            return false;
        }
    }
    for (; i < size; ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

bool holdsSurrogate(QStringView text)
{
    const char16_t *units = text.utf16();
    const auto size = static_cast<std::size_t>(text.size());
    constexpr std::size_t kUnits = wordscan::kBytes / sizeof(char16_t);
    std::size_t i = 0;
    for (; i + kUnits <= size; i += kUnits) {
        if (wordscan::anySurrogate(wordscan::load(units + i))) {
            return true;
        }
    }
    for (; i < size; ++i) {
        if ((units[i] & 0xF800) == 0xD800) {
            return true;
        }
    }
    return false;
}

} // namespace

QString pathFromBytes(QByteArrayView bytes)
{
    if (isAscii(bytes)) {
        return QString::fromLatin1(bytes);
    }
    // Written in place: a byte gives at most one UTF-16 unit (four bytes give two), so the bytes' count is
    // room enough. A run may decode a line like this for each of a million files.
    const std::string_view view(bytes.data(), static_cast<std::size_t>(bytes.size()));
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(text.data());
    char16_t *out = begin;
    for (std::size_t pos = 0; pos < view.size();) {
        // a run of plain ASCII (most of a line) eight bytes at a time
        if (pos + wordscan::kBytes <= view.size() &&
            !wordscan::anyHighByte(wordscan::load(view.data() + pos))) {
            for (std::size_t k = 0; k < wordscan::kBytes; ++k) {
                *out++ = static_cast<unsigned char>(view[pos + k]);
            }
            pos += wordscan::kBytes;
            continue;
        }
        const auto byte = static_cast<unsigned char>(view[pos]);
        if (byte < 0x80) {
            *out++ = byte;
            ++pos;
            continue;
        }
        const char32_t c = utf8::decodeAt(view, pos);
        if (QChar::requiresSurrogates(c)) {
            *out++ = QChar::highSurrogate(c);
            *out++ = QChar::lowSurrogate(c);
        } else {
            *out++ = static_cast<char16_t>(c);
        }
    }
    text.truncate(out - begin);
    return text;
}

QByteArray pathToBytes(QStringView text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size();) {
        utf8::append(bytes, codePointAt(text, i));
    }
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString shownText(const QString &text)
{
    if (!holdsSurrogate(text)) {
        return text; // shared, not copied: the common case of every run-log line
    }
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype start = i;
        const char32_t c = codePointAt(text, i);
        if (utf8::isEscapedByte(c)) {
            shown += QStringLiteral("\\x%1").arg(uint(c - 0xDC00), 2, 16, QLatin1Char('0'));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            shown += QChar(QChar::ReplacementCharacter);
        } else {
            shown += text.mid(start, i - start);
        }
    }
    return shown;
}
