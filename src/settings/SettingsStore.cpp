/*
 * Parses stored integer text in decimal or hexadecimal, and builds SettingsStore's integer and
 * boolean reads and writes on its string primitives.
 */
#include "settings/SettingsStore.h"

#include <limits>

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

std::optional<int> parseProfileInteger(const QString &text)
{
    QStringView s = QStringView(text).trimmed();
    bool negative = false;
    // At most one sign, and it must come before any base prefix: "-0x10" parses, "0x-10" does not.
    if (!s.isEmpty() && (s.front() == u'-' || s.front() == u'+')) {
        negative = s.front() == u'-';
        s = s.mid(1);
    }
    int base = 10;
    if (s.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        s = s.mid(2);
    } else if (s.startsWith(u'$')) {
        base = 16;
        s = s.mid(1);
    }
    if (s.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : s) {
        const int digit = hexDigit(c);
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * base + digit;
        // Checked after every digit, so the qint64 never overflows and the magnitude stays within
        // 32 bits.
        if (value > 0xFFFFFFFFLL)
            return std::nullopt;
    }
    if (base == 16) {
        // Hexadecimal spells the 32 bits, as "$FFFFFFFF" is -1.
        const auto bits = static_cast<quint32>(value);
        // Negation happens in 32-bit unsigned arithmetic before the bits are taken as signed:
        // "$FFFFFFFF" and "-$1" both give -1, and "0x80000000" gives the int minimum.
        return static_cast<qint32>(negative ? 0u - bits : bits);
    }
    if (negative)
        value = -value;
    // Decimal must fit int: "2147483648" gives nothing, "-2147483648" gives the minimum.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

int SettingsStore::readInteger(const QString &section, const QString &key, int def)
{
    // The empty default makes a missing key fail to parse, so def is returned.
    return parseProfileInteger(readString(section, key, QString())).value_or(def);
}

bool SettingsStore::readBool(const QString &section, const QString &key, bool def)
{
    const std::optional<int> value = parseProfileInteger(readString(section, key, QString()));
    // Any non-zero integer is true, e.g. "2" or "$FF"; text such as "yes" gives def.
    return value ? *value != 0 : def;
}

bool SettingsStore::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool SettingsStore::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
