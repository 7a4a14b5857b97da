// One backup without a window (sicherung --run): the settings file stands in for the window's controls.
#pragma once

#include <QString>
#include <cstdio>

// Loads the settings (settingsFile, or the file beside the executable when empty), writes missing companion
// programs into the program folder, runs one backup as Start would and returns the program's exit status
// (ExitStatus in ProgramOptions.h). The settings file is only read.
int runHeadless(const QString &executablePath, const QString &settingsFile, std::FILE *out, std::FILE *err);

// The lock file that keeps two runs of one settings file apart, window or not: by the file's real path, in
// the user's runtime folder (FileRunLock::lockFileForSettings).
QString runLockFileFor(const QString &settingsFile);
