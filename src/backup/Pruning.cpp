#include "Pruning.h"

#include "MyTools/Clock.h"
#include "MyTools/FileSearch.h"
#include "MyTools/FileSystem.h"

#include <QDir>
#include <QStringList>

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
    int deleted = 0;
    for (const QString &path : res) {
        if (isBelowAny(path, kept)) {
            continue;
        }
        const Result<QDateTime> fileDate = fs.modificationTime(path);
        if (!fileDate || !fileDate->isValid()) {
            continue;
        }
        if (ageInDays(now, *fileDate) > limitDays && fs.removeFile(path)) {
            ++deleted;
        }
    }
    return deleted;
}
