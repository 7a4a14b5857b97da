#include "Pruning.h"

#include "MyTools/Clock.h"
#include "MyTools/FileSearch.h"
#include "MyTools/FileSystem.h"

#include <QDir>
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace {

// The local date and time read as if it were UTC, so that differences count wall-clock days.
QDateTime wallClock(const QDateTime &t)
{
    const QDateTime local = t.toLocalTime();
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

bool isBelowAny(const QString &path, const QStringList &folders)
{
    const QString clean = QDir::cleanPath(path);
    for (const QString &folder : folders) {
        QString inside = QDir::cleanPath(folder);
        if (!inside.endsWith(QLatin1Char('/'))) { // the root is "/" already
            inside += QLatin1Char('/');
        }
        if (clean.startsWith(inside)) {
            return true;
        }
    }
    return false;
}

// The name that the archives of one source (or subfolder) share over the days: the path without the date
// text, a run of at least four digits just before ".zip" (yyyymmdd, or mmyy with "insert ZIP"). Empty for a
// name without one, which belongs to no series.
QString seriesOf(const QString &path)
{
    constexpr int ExtensionLength = 4; // ".zip", in any case
    constexpr int ShortestDate = 4;
    const int stemEnd = static_cast<int>(path.size()) - ExtensionLength;
    int start = stemEnd;
    while (start > 0 && path.at(start - 1).isDigit() && path.at(start - 1).unicode() < 128) {
        --start;
    }
    return stemEnd - start >= ShortestDate ? path.left(start) : QString();
}

struct Found {
    QString path;
    QDateTime time;
    QString series;
};

} // namespace

double ageInDays(const QDateTime &now, const QDateTime &fileDate)
{
    constexpr double MsecsPerDay = 24.0 * 60 * 60 * 1000;
    return static_cast<double>(wallClock(fileDate).msecsTo(wallClock(now))) / MsecsPerDay;
}

int pruneArchives(int limitDays, const QString &targetText, const QStringList &kept, FileSearch &search,
                  FileSystem &fs, Clock &clock)
{
    if (limitDays <= 0) {
        return 0;
    }
    QStringList res;
    search.FindFiles(res, targetText, QStringLiteral("*.zip"));
    // No rounding to the two-second steps of DOS times: the age is exact, which can only matter for a file
    // within two seconds of the limit.
    const QDateTime now = clock.now();
    std::vector<Found> found;
    QHash<QString, QDateTime> newest; // the latest time in each series
    for (const QString &path : res) {
        if (isBelowAny(path, kept)) {
            continue;
        }
        const Result<QDateTime> fileDate = fs.modificationTime(path);
        if (!fileDate || !fileDate->isValid()) {
            continue;
        }
        found.push_back({path, *fileDate, seriesOf(path)});
        if (!found.back().series.isEmpty()) {
            QDateTime &latest = newest[found.back().series];
            latest = latest.isValid() ? std::max(latest, *fileDate) : *fileDate;
        }
    }
    // The newest archive of a series stays however old it is: a source that could not be read for longer
    // than the limit (a disk not plugged in, a share switched off) would otherwise lose its last archive
    // before the run finds it missing.
    int deleted = 0;
    for (const Found &file : found) {
        if (!file.series.isEmpty() && file.time == newest.value(file.series)) {
            continue;
        }
        if (ageInDays(now, file.time) > limitDays && fs.removeFile(file.path)) {
            ++deleted;
        }
    }
    return deleted;
}
