// Archive pruning: deletes every "*.zip" below target 1 whose last modification lies more days in the past
// than the user's limit, except in the folders that the copy step fills and in sources that lie in target 1:
// a ZIP file there is one of the user's own files (or its copy, kept at its old time), and no archive of this
// program. Of the archives that differ only in their date text (one source's, over the days) the newest is
// kept however old it is. Silent: it adds nothing to the run log.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class Clock;
class FileSearch;
class FileSystem;

// Age in days with fraction, on the local wall clock (a day is a day across a change of summer time).
double ageInDays(const QDateTime &now, const QDateTime &fileDate);

// Does nothing (not even the search) when limitDays <= 0. Nothing below a folder of kept is deleted, nor the
// newest of the names in one folder that end in the same text and four or more digits before ".zip". A file
// that vanished or whose time cannot be read is skipped; a failed deletion is ignored. Returns the number of
// files deleted.
int pruneArchives(int limitDays, const QString &targetText, const QStringList &kept, FileSearch &search,
                  FileSystem &fs, Clock &clock);
