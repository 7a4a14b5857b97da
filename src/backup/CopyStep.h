// The copy step: copies one source directory into a folder of target 1 named after the source's last path
// segment, by running robocopy through Cmd.exe, and reports the copier's result in the run log.
#pragma once

#include "MyTools/FileSystem.h"
#include "MyTools/ProgramRunner.h"

#include <QString>

struct RunContext;
struct RunFragments;

namespace copystep {

// Folder name used for a source without a last segment (the root "/"): target 1 gets "<target>/Wurzel".
inline constexpr const char *RootFolderName = "Wurzel";

// The source text without its trailing "/"s; the root stays "/".
QString sourcePath(const QString &sourceText);

// "/" + the source's last path segment; "/Wurzel" when there is none (root, ".", "..").
QString zieldir(const QString &sourceText);

// The target text without its trailing "/" + zieldir: always a direct subfolder of target 1.
QString destinationFolder(const QString &targetText, const QString &sourceText);

// Cmd.exe's parameters: "/c robocopy SRC DST /S /ZB " + copysdirs + NO + " /TEE /NP /NFL /COPY:DAT /LOG:...";
// SRC, DST and the /LOG: argument quoted only when they hold a blank, tab or double quote. The log is
// "RoboCopy.dat" in logDir (with its trailing "/").
QString workstring(const QString &sourcePath, const QString &destination, const RunFragments &fragments,
                   const QString &logDir);

// True when Cmd.exe started and robocopy's status says success (below companion::copierstatus::Failures).
bool succeeded(const ProgramResult &result);

// The warning for a source that holds nothing: no copy is made (an unmounted share's mount point would
// otherwise read as a backup that succeeded), and the copy of an earlier run stays.
QString emptyLine(int n, const QString &sourceText);

// The warning after a copy that succeeded with mismatches: an entry that is a folder in the source and a file
// in the copy (or the other way round) is not copied, run after run, until the copy's entry is removed.
// logFile is the copier's log, which names them; a target 2 (empty for none) holds them too.
QString mismatchLine(int n, const QString &sourceText, int status, const QString &logFile,
                     const QString &target2);

// The failure line for a source whose copy folder in target 1 is the source itself (target 1 its parent).
QString intoItselfLine(int n, const QString &sourceText, const QString &destination);

// The step's closing log line: "CopyN \"<source text>\" OK." or a failure line naming the status.
QString resultLine(int n, const QString &sourceText, const ProgramResult &result);

// The warning for source n, copied into the same destination folder as the earlier source m: the entries
// that both hold under one relative path, of which the copy keeps only one each.
QString sharedLine(int n, const QString &sourceText, int m, const QString &earlierText,
                   const QString &destination, const FileSystem::SharedEntries &shared);

// Runs the step for directory n (1..4) whose source exists; adds its lines to the run log, counts a failure
// in the context, and a warning for an empty source, which it does not copy. Targets inside the source (the
// context's exclusions) follow the workstring as "/XD ...". Sources of the run before n whose copies share
// its destination folder (names that target 1 takes for one included) and hold some of its entries get a
// warning each. Returns whether the copy succeeded.
bool run(RunContext &ctx, int n);

} // namespace copystep
