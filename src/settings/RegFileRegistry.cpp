/*
 * Answers registry queries from a text export file. value reads the whole file, joins wrapped
 * continuation lines and demands the export header. It then walks the key sections, tracking
 * whether the current section is the wanted key, and overwrites the result at every matching value
 * line so the last one counts. Removal entries, a "[-key]" header or a "name"=- line, discard what
 * was found so far. dataOf classifies the data text, and EnableLinkedConnections is one query
 * through the Registry interface.
 */
#include "settings/RegFileRegistry.h"

#include "MyTools/TextFile.h"

namespace {

// Lines with hex data wrapped by the exporter (",\" at the end) joined into one.
QStringList logicalLines(const QString &text)
{
    QStringList lines;
    QString pending;
    // A trailing "\r" is dropped after splitting on "\n", so both line-ending styles read alike.
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Continuation lines are trimmed before joining, which removes the exporter's indent.
        pending += pending.isEmpty() ? line : line.trimmed();
        if (pending.endsWith(QStringLiteral(",\\"))) {
            // Only the backslash goes; the comma stays as the separator between hex bytes. A file
            // ending on ",\" still has its pending text pushed after the loop.
            pending.chop(1);
            continue;
        }
        lines << pending;
        pending.clear();
    }
    if (!pending.isEmpty())
        lines << pending;
    return lines;
}

// A quoted name or string at the start of s with \\ and \" undone; pos is left behind the closing quote.
std::optional<QString> quoted(QStringView s, qsizetype &pos)
{
    if (pos >= s.size() || s[pos] != u'"')
        return std::nullopt;
    QString out;
    for (qsizetype i = pos + 1; i < s.size(); ++i) {
        if (s[i] == u'\\' && i + 1 < s.size()) {
            out += s[++i];
        } else if (s[i] == u'"') {
            pos = i + 1;
            return out;
        } else {
            out += s[i];
        }
    }
    return std::nullopt;
}

RegistryValue dataOf(QStringView data)
{
    RegistryValue v;
    qsizetype pos = 0;
    // String only when nothing but spaces follows the closing quote; other quoted data cannot
    // start with "dword:", so it keeps the type v was constructed with.
    if (auto text = quoted(data, pos); text && data.mid(pos).trimmed().isEmpty()) {
        v.type = RegistryValue::Type::String;
        v.text = *text;
    } else if (data.startsWith(u"dword:", Qt::CaseInsensitive)) {
        const QStringView digits = data.mid(6).trimmed();
        bool ok = false;
        const uint number = digits.toUInt(&ok, 16);
        // Signs are refused explicitly because toUInt accepts them, and so are more than 8 digits:
        // "dword:000000001" is not a Dword although its value fits. Malformed data leaves v as
        // constructed.
        if (ok && !digits.isEmpty() && digits.size() <= 8 && !digits.startsWith(u'+') &&
            !digits.startsWith(u'-')) {
            v.type = RegistryValue::Type::Dword;
            v.dword = number;
        }
    }
    return v;
}

bool isHeader(const QString &line)
{
    const QString t = line.trimmed();
    return t == QStringLiteral("Windows Registry Editor Version 5.00") || t == QStringLiteral("REGEDIT4");
}

} // namespace

RegFileRegistry::RegFileRegistry(const QString &file) : m_file(file) {}

QString RegFileRegistry::defaultFile()
{
    return QStringLiteral("/etc/sicherung/registry.reg");
}

std::optional<RegistryValue> RegFileRegistry::value(const QString &keyPath, const QString &name)
{
    const Result<QByteArray> content = textfile::readFile(m_file);
    if (!content)
        return std::nullopt;
    QStringList lines = logicalLines(textfile::decodeText(*content));
    // Blank lines may come before the header; any other text before it makes the file count as no
    // export.
    while (!lines.isEmpty() && lines.front().trimmed().isEmpty())
        lines.removeFirst();
    if (lines.isEmpty() || !isHeader(lines.front()))
        return std::nullopt;

    const QString wanted = keyPath.trimmed();
    std::optional<RegistryValue> result;
    bool inKey = false;
    for (const QString &raw : lines) {
        const QStringView line = QStringView(raw).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            QStringView path = line.mid(1, line.size() - 2).trimmed();
            const bool removal = path.startsWith(u'-');
            if (removal)
                path = path.mid(1);
            const bool same = path.compare(wanted, Qt::CaseInsensitive) == 0;
            // Removing a parent, e.g. "[-HKLM\A]", also drops a value already found for
            // "HKLM\A\B"; the appended backslash keeps "HKLM\AB" from counting as a child of
            // "HKLM\A".
            const bool parent = wanted.startsWith(path.toString() + u'\\', Qt::CaseInsensitive);
            if (removal && (same || parent))
                result.reset();
            // A removal header ends the section, so lines after "[-key]" are never read as values
            // of that key.
            inKey = same && !removal;
            continue;
        }
        if (!inKey)
            continue;
        qsizetype pos = 0;
        std::optional<QString> valueName;
        if (line.startsWith(u'@')) {
            // "@" is the key's default value; it matches when name is empty.
            valueName = QString();
            pos = 1;
        } else {
            valueName = quoted(line, pos);
        }
        if (!valueName || valueName->compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const QStringView rest = line.mid(pos).trimmed();
        if (!rest.startsWith(u'='))
            continue;
        const QStringView data = rest.mid(1).trimmed();
        // "name"=- deletes the value and forgets an earlier match; a later line may set it again.
        if (data == u"-")
            result.reset();
        else
            result = dataOf(data);
    }
    return result;
}

bool EnableLinkedConnections(Registry &registry)
{
    const auto v = registry.value(
        QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System"),
        QStringLiteral("EnableLinkedConnections"));
    // A missing value, a String or other type, or a dword other than 1 all give false.
    return v && v->type == RegistryValue::Type::Dword && v->dword == 1;
}
