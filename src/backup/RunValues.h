// The values that one backup run derives once at its start and shares with all its steps: the date text in
// archive names and the option fragments of the copy and archive commands.
#pragma once

#include <QDate>
#include <QString>

// Date text for archive names, independent of the user's locale: yyyymmdd, or mmyy with "insert ZIP" so that
// all runs of one month share one archive.
QString dateText(const QDate &date, bool insertZip);

struct RunFragments {
    QString copysdirs; // "" or "/LEV:1 " (copy command)
    QString sdirs;     // "" or "-r " (archive command)
    QString NO;        // "" or "/XO " (copy command)
    QString NOzip;     // "", "-u ", " -as " or "-u  -as " (archive command)
    bool mini = false; // start the command processor's window minimised

    bool operator==(const RunFragments &) const = default;
};

// The fragments from the check boxes "Unterverzeichnisse mit sichern", "Nur neuere Dateien sichern",
// "Gelöschte Dateien entfernnen" and "AutoHide". Every non-empty fragment ends in a blank.
RunFragments deriveFragments(bool subDirs, bool notOlder, bool notExistDel, bool autoHide);
