// Quoting of single arguments inside the command strings of the copy and archive steps, by the Windows
// command-line rules that Cmd.exe and the companion programs use to split them.
#pragma once

#include <QString>

// The argument as it is when it holds no blank, tab or double quote (and is not empty), else quoted.
QString quoteIfNeeded(const QString &arg);

// The argument always between double quotes, inner quotes and backslashes before them escaped, so that it
// splits back to exactly arg.
QString alwaysQuoted(const QString &arg);
