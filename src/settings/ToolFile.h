// Writing an embedded companion program (a raw-data resource under ":/RCDATA/") into a file of its own.
#pragma once

#include "MyTools/Result.h"

#include <QString>

// The Qt resource path of a raw-data resource: ":/RCDATA/" followed by the name ("WINRAR", "COMMAND").
QString toolResourcePath(const QString &resourceName);

// The error text for a tool file that could not be written: the full path and the system's reason.
QString toolFileError(const QString &path, const QString &reason);

// Writes "WinRar.exe" (resource "WINRAR") and then "Cmd.exe" ("COMMAND") into progdir where no file of that
// name is (a dangling link counts as one: it is never replaced). Stops at the first one that cannot be
// written; its failure's reason is the toolFileError text.
Result<> writeMissingToolFiles(const QString &progdir);

// Writes the resource's bytes to a new file at path with mode 0755. Never replaces an existing file. On
// failure nothing is left under path.
Result<> writeToolFile(const QString &resourceName, const QString &path);
