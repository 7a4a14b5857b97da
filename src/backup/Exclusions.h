// The backup targets that lie inside a folder the run copies or packs. They are left out of that folder's
// copy and archives, so that a backup never holds the backups before it and grows without end.
#pragma once

#include <QString>
#include <QStringList>

class FileSystem;

namespace exclusions {

// True when path lies inside folder (not when it is folder itself); both resolved: absolute, clean, without a
// trailing "/".
bool liesInside(const QString &path, const QString &folder);

// The part of path below folder, both resolved: "" for folder itself, "/a/b" for a path inside it, a null
// string for one outside.
QString pathBelow(const QString &path, const QString &folder);

// What one source leaves out: its resolved folder, the resolved targets inside it and their field texts, and
// the field texts of the targets that are the source folder itself.
struct Excluded {
    QString folder;
    QStringList targets;
    QStringList texts;
    QStringList selfTexts;
};

// Target 1 and target 2 (their field texts; an empty one is no target) that lie inside the source folder or
// are that folder, compared with links resolved.
Excluded targetsInside(FileSystem &fs, const QString &sourceText, const QStringList &targetTexts);

// The targets inside subfolder sub of the source.
QStringList targetsInsideSubfolder(const Excluded &excluded, const QString &sub);

// True when subfolder sub of the source is one of the targets itself: nothing of it is to be packed.
bool subfolderIsTarget(const Excluded &excluded, const QString &sub);

// robocopy's switch for the targets: " /XD T1 T2" (each quoted when it needs it), "" for none.
QString copySwitch(const QStringList &targets);

// WinRar.exe's switches for the targets: "\"-xT1\" \"-xT2\" " (each quoted, each followed by a blank), "" for
// none.
QString archiveSwitches(const QStringList &targets);

// The failure line for source n that is a target itself: leaving the target out would leave nothing, and
// backing it up into itself would put each run's backup into the next one's.
QString selfLine(int n, const QString &sourceText, const Excluded &excluded);

// The one run-log line for source n that holds targets.
QString insideLine(int n, const QString &sourceText, const Excluded &excluded);

} // namespace exclusions
