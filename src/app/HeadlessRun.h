// One backup without a window (sicherung --run): the settings file stands in for the window's controls.
#pragma once

#include <QString>
#include <cstdio>

struct OwnFolders;

// Loads the settings (settingsFile, or the default one of folders when empty), writes missing companion
// programs into a portable copy's folder, runs one backup as Start would and returns the program's exit
// status (ExitStatus in ProgramOptions.h). The settings file is only read. Afterwards, as for every run that
// nobody started by hand (RunRecord): a success is remembered, a failure, warning or early end is also told
// to the desktop, and an overdue backup is named on err.
int runHeadless(const OwnFolders &folders, const QString &settingsFile, std::FILE *out, std::FILE *err);

// The lock file that keeps two runs of one settings file apart, window or not: by the file's real path, in
// the user's runtime folder (FileRunLock::lockFileForSettings).
QString runLockFileFor(const QString &settingsFile);
