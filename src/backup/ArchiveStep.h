// The archive step: packs one source directory into a ZIP archive in target 1 (or one archive of its own
// files and one per first-level subdirectory), through WinRar.exe run by the console capture.
#pragma once

#include <QString>
#include <QStringList>

struct RunContext;

namespace archivestep {

// The name part of an archive: the source text without its leading "/", every "/" replaced by "~", cut to
// 100 characters (/home/anna/Docs/ gives home~anna~Docs~).
QString copyfn(const QString &sourceText);

// target text + copyfn + name text + dt + ".zip". A copyfn that would make the file name longer than 251
// bytes (the archiver writes "<archive>.tmp" beside it) is cut at a character and marked with a hash of the
// whole
// ("~1a2b3c4d~"): a subfolder's long name still gives an archive that the file system takes, the same one run
// after run, and two such names two archives.
QString archivePath(const QString &targetText, const QString &copyfn, const QString &nameText,
                    const QString &dt);

// The archive of subdirectory subdir: target text + copyfn + subdir + "~" + name text + dt + ".zip".
QString subdirArchivePath(const QString &targetText, const QString &copyfn, const QString &subdir,
                          const QString &nameText, const QString &dt);

// progdir + "WinRar.exe u " + NOzip + sdirs + exclusions + "\"archive\" \"source*.*\"". The program is quoted
// only when it needs it; archive and source always stand in quotes, escaped so that they split back exactly.
// exclusions: the "-x" switches for targets inside the source, empty for none.
QString archiveCommand(const QString &progdir, const QString &NOzip, const QString &sdirs,
                       const QString &archive, const QString &sourceDir, const QString &exclusions = {});

// The run-log line and the message-box text for an existing archive that is refused (directory n).
QString existsLogLine(int n, const QString &archive);
QString existsMessage(int n, const QString &archive);
// The line for a subfolder archive that Stop left out: "Stop -> ZIP1 "<folder>" übersprungen !".
QString stoppedLogLine(const QString &sourceDir);

// The line for an archive this run has packed already from earlierDir, now named again for sourceDir: a
// failure naming both folders, or a warning when they are the same folder.
QString sameArchiveLine(const QString &label, const QString &archive, const QString &earlierDir,
                        const QString &sourceDir);
// Added to that line when the target takes the two archive names for one (exFAT ignores case): why.
QString sameNameNote(const QString &earlierName);

// ShowDir: fills the window's subdirectory list with every first-level subdirectory of sourceText except "."
// and "..", hidden ones included; a folder that cannot be read gives an empty list.
void ShowDir(RunContext &ctx, const QString &sourceText);

enum class Result {
    Done,          // the archives were attempted (their lines tell how each went)
    Refused,       // an existing archive was refused; the run goes on (directory 3)
    RefusedEndRun, // an existing archive was refused; the run ends (directories 1, 2 and 4)
};

// Runs the step for directory n (1..4): log lines, existence test, archive command(s), closing pause.
Result run(RunContext &ctx, int n);

} // namespace archivestep
