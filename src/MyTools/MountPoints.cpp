/*
 * Parses fstab and mountinfo texts line by line into lists of mount points, splitting each line
 * into its blank- or tab-separated fields and decoding the octal escapes. missing then compares
 * the two lists for a single path: the deepest mounted point covering it against the configured
 * points covering it. Depth is measured by string length, since two points that both cover a path
 * lie one above the other.
 */
#include "MyTools/MountPoints.h"

#include "MyTools/PathBytes.h"

#include <QDir>

namespace mountpoints {
namespace {

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

// fstab and mountinfo write a blank, a tab, a newline and a backslash in a path as "\" and three octal
// digits.
QString decoded(QByteArrayView field)
{
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Only a backslash with three octal digits after it is decoded; "\040" gives (0 << 6) | (4
        // << 3) | 0 = 32, a blank. Any other backslash stays as it is.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
            isOctal(field[i + 3])) {
            bytes += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                       (field[i + 3] - '0'));
            i += 3;
        } else {
            bytes += field[i];
        }
    }
    // The raw bytes become text the way every other path does.
    return pathFromBytes(bytes);
}

// The blank- or tab-separated fields of one line.
QList<QByteArrayView> fieldsOf(QByteArrayView line)
{
    QList<QByteArrayView> fields;
    qsizetype start = -1;
    // i runs one past the end so the last field is closed; runs of blanks give no empty fields, so
    // "a  b" yields "a" and "b".
    for (qsizetype i = 0; i <= line.size(); ++i) {
        const bool blank = i == line.size() || line[i] == ' ' || line[i] == '\t';
        if (blank && start >= 0) {
            fields << line.sliced(start, i - start);
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return fields;
}

template <typename Take> void forEachLine(QByteArrayView text, Take take)
{
    // A last line without a line break is still read, and a final line break adds no extra line; a
    // blank line gives an empty field list, which both callers skip.
    while (!text.isEmpty()) {
        const qsizetype end = text.indexOf('\n');
        take(fieldsOf(end < 0 ? text : text.first(end)));
        text = end < 0 ? QByteArrayView() : text.sliced(end + 1);
    }
}

// Whether path is folder or lies below it.
bool covers(const QString &folder, const QString &path)
{
    // Past startsWith and not equal, path is the longer string, so at() reads the character after
    // folder: "/mnt/back" does not cover "/mnt/backup" because 'u' is no slash.
    return folder == QLatin1String("/") || path == folder ||
           (path.startsWith(folder) && path.at(folder.size()) == u'/');
}

} // namespace

QStringList configured(QByteArrayView fstab)
{
    QStringList points;
    forEachLine(fstab, [&](const QList<QByteArrayView> &fields) {
        // Left out: lines with fewer than two fields, lines whose first field starts with '#',
        // entries whose second field is not absolute, and swap entries.
        if (fields.size() < 2 || fields[0].startsWith('#') || !fields[1].startsWith('/') ||
            (fields.size() > 2 && fields[2] == "swap")) {
            return;
        }
        // Cleaned, so a written "/mnt/backup/" compares equal to "/mnt/backup".
        points << QDir::cleanPath(decoded(fields[1]));
    });
    return points;
}

QStringList mounted(QByteArrayView mountinfo)
{
    QStringList points;
    forEachLine(mountinfo, [&](const QList<QByteArrayView> &fields) {
        // The fifth field is the mount point; it is taken without cleaning, as the kernel writes
        // it.
        if (fields.size() > 4) {
            points << decoded(fields[4]);
        }
    });
    return points;
}

QString missing(const QString &path, const QStringList &configured, const QStringList &mounted)
{
    // Starts at -1, so when no mounted point covers path, any covering configured point is deeper.
    qsizetype deepestMounted = -1;
    for (const QString &point : mounted) {
        if (covers(point, path)) {
            deepestMounted = std::max(deepestMounted, point.size());
        }
    }
    QString deepest;
    for (const QString &point : configured) {
        // the root is mounted wherever this runs, whatever a text without it says
        if (point != QLatin1String("/") && covers(point, path) && point.size() > deepestMounted &&
            point.size() > deepest.size()) {
            deepest = point;
        }
    }
    return deepest;
}

} // namespace mountpoints
