// The executable's folder and the settings file named after it; OwnFolders decides whether a copy keeps
// its files there.
#pragma once

#include <QString>

// The directory of executablePath with exactly one trailing "/" (the root gives "/"; a bare name gives "./").
QString programDirectory(const QString &executablePath);

// executablePath with the extension of its file name (from the last dot on) replaced by ".ini", or ".ini"
// appended when the file name has no dot: "/usr/bin/sicherung" gives "/usr/bin/sicherung.ini".
QString settingsFileFor(const QString &executablePath);

// The absolute path of the running program's executable; empty when the system does not tell it.
QString runningExecutablePath();
