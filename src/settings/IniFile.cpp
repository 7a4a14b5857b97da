#include "settings/IniFile.h"

#include "MyTools/AtomicFile.h"
#include "MyTools/PathBytes.h"
#include "MyTools/TextFile.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

constexpr qsizetype maxValueLength = 2047;

// The name of a section header line ("[Zip]"), or nothing for any other line.
std::optional<QStringView> sectionName(QStringView line)
{
    line = line.trimmed();
    if (!line.startsWith(u'['))
        return std::nullopt;
    line = line.mid(1);
    const qsizetype close = line.indexOf(u']');
    return (close < 0 ? line : line.left(close)).trimmed();
}

struct Entry {
    QStringView key;
    QStringView value;
};

// key=value with blanks around both trimmed; nothing for comments, blank lines and lines without "=".
std::optional<Entry> entryOf(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.front() == u';' || trimmed.front() == u'#' || trimmed.front() == u'[')
        return std::nullopt;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    return Entry{line.left(eq).trimmed(), line.mid(eq + 1).trimmed()};
}

bool quotedPair(QStringView v)
{
    return v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front();
}

QString storedValue(QStringView value)
{
    if (quotedPair(value))
        value = value.mid(1, value.size() - 2);
    if (value.size() > maxValueLength) {
        value = value.left(maxValueLength);
        if (value.back().isHighSurrogate())
            value.chop(1);
    }
    return value.toString();
}

// The value text as written. Plain values stay unquoted; one whose blanks at either end or whose outer quotes
// the reader would strip is put in double quotes, so that it reads back unchanged.
QString valueText(const QString &value)
{
    const bool padded = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
    if (padded || quotedPair(value))
        return u'"' + value + u'"';
    return value;
}

bool hasLineBreak(const QString &s)
{
    return s.contains(u'\n') || s.contains(u'\r');
}

QList<QByteArray> splitLines(const QByteArray &data)
{
    QList<QByteArray> lines = data.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

} // namespace

IniFile::IniFile(const QString &path) : m_path(path)
{
    load();
}

void IniFile::load()
{
    struct stat st;
    if (::stat(pathToBytes(m_path).constData(), &st) != 0 && errno == ENOENT)
        return;
    const Result<QByteArray> content = textfile::readFile(m_path);
    if (!content) {
        m_readFailure = content.reason();
        return;
    }
    QByteArray data = *content;
    const bool utf16 = data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF");
    if (utf16) {
        // Turned into UTF-8 as a whole; the file is written back in UTF-8.
        data = textfile::decodeText(data).toUtf8();
    } else if (data.startsWith("\xEF\xBB\xBF")) {
        data.remove(0, 3);
    }
    // A value that is not UTF-8 (a path written on another system) keeps its bytes, in the run and when the
    // window writes it back.
    for (QByteArray &raw : splitLines(data))
        m_lines.append(Line{raw, pathFromBytes(raw)});
}

IniFile::Place IniFile::locate(const QString &section, const QString &key) const
{
    Place place;
    bool inside = false;
    bool first = false;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString &text = m_lines[i].text;
        if (const auto name = sectionName(text)) {
            inside = name->compare(section, Qt::CaseInsensitive) == 0;
            first = inside && place.sectionEnd < 0;
            if (first)
                place.sectionEnd = i + 1;
            continue;
        }
        if (!inside)
            continue;
        if (first && !text.trimmed().isEmpty())
            place.sectionEnd = i + 1;
        const auto entry = entryOf(text);
        if (entry && place.keyLine < 0 && entry->key.compare(key, Qt::CaseInsensitive) == 0)
            place.keyLine = i;
    }
    return place;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def)
{
    const Place place = locate(section, key);
    if (place.keyLine < 0)
        return def;
    return storedValue(entryOf(m_lines[place.keyLine].text)->value);
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QString trimmedKey = key.trimmed();
    if (section.trimmed().isEmpty() || section.contains(u']') || hasLineBreak(section) ||
        trimmedKey.isEmpty() || trimmedKey.contains(u'=') || trimmedKey.startsWith(u';') ||
        trimmedKey.startsWith(u'#') || trimmedKey.startsWith(u'[') || hasLineBreak(key) ||
        hasLineBreak(value))
        return false;
    const QString text = trimmedKey + u'=' + valueText(value);
    const Line line{pathToBytes(text), text};
    const Place place = locate(section, key);
    if (place.keyLine >= 0) {
        m_lines[place.keyLine] = line;
    } else if (place.sectionEnd >= 0) {
        m_lines.insert(place.sectionEnd, line);
    } else {
        if (!m_lines.isEmpty() && !m_lines.back().text.trimmed().isEmpty())
            m_lines.append(Line{});
        const QString header = u'[' + section.trimmed() + u']';
        m_lines.append(Line{pathToBytes(header), header});
        m_lines.append(line);
    }
    return true;
}

bool IniFile::commit()
{
    if (!m_readFailure.isEmpty())
        return false;
    QByteArray data;
    for (const Line &line : std::as_const(m_lines)) {
        data += line.raw;
        data += '\n';
    }
    // Kept bytes that a reader would take for a byte-order mark (left behind a mark the file had) go behind a
    // UTF-8 mark, so that the file reads back as it was written.
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF") || data.startsWith("\xEF\xBB\xBF"))
        data.prepend("\xEF\xBB\xBF");
    return replaceFileAtomically(m_path, data).ok();
}
