// The run-log side of the console command capture (GetDosOutput): the command's output lines go into the run
// log as they come, and the command's status decides between the confirmation lines and a failure line.
#pragma once

#include "MyTools/CommandCapture.h"
#include "backup/Action.h"

#include <QString>

class CommandCapture;
class RunSettings;
class RunView;

enum class DosVerdict {
    Ok,         // started, status 0
    Warning,    // started, status 1 (some files skipped) or 10 (nothing to pack)
    Failed,     // started, any other status
    NotStarted, // Cmd.exe could not be started
};

// How an archiver run through Cmd.exe ended.
DosVerdict archiverVerdict(const CaptureResult &result);

// The closing line for one archive, label like "ZIP1 \"/home/anna/Docs/\"": "<label> OK.", a warning line
// naming what was skipped, or a failure line naming the status.
QString archiverResultLine(const QString &label, const CaptureResult &result);

// The confirmation lines after a successful command: "CopyDir <target1> OK." and, when the action at that
// moment is a ZIP mode, "Zip File <target1><zip name>.zip OK.".
QStringList confirmationLines(const QString &target1, Action action, const QString &zipName);

// Runs "Cmd.exe /C CommandLine" in Work through the capture, adds each output line to the run log, then the
// confirmation lines (on status 0 only, from the settings as they are when the command has ended)
// and the closing line for label. Returns the verdict.
// emptyIsNormal: a selection without files (status 10) is expected here, as for the own files of a folder
// that holds only subfolders; it then gives Ok and a line saying so instead of a warning.
DosVerdict GetDosOutput(const RunSettings &settings, RunView &view, CommandCapture &capture,
                        const QString &CommandLine, const QString &Work, const QString &label,
                        bool emptyIsNormal = false);
