/*
 * Copies one source directory into its folder below target 1 and turns the copier's result into
 * run-log lines. run derives the destination with destinationFolder, fails when that folder
 * resolves to the source itself, and skips an empty source with a warning. Otherwise it runs the
 * copier through the command processor with the workstring plus the exclusion switch, logs
 * resultLine, and adds a mismatch warning when the status carries the mismatch bit.
 * reportSharedFolder then compares source n with each earlier source that lands in the same
 * folder. Failures and warnings are counted through the context's fail and warn.
 */
#include "CopyStep.h"

#include "MyTools/FileSystem.h"
#include "backup/Exclusions.h"
#include "backup/NameOnTarget.h"
#include "backup/Quoting.h"
#include "backup/RunContext.h"
#include "backup/RunSettings.h"
#include "backup/RunView.h"
#include "common/Companions.h"

#include <QDir>

namespace copystep {

namespace {

const QChar Sep = QLatin1Char('/');
namespace status = companion::cmdstatus;

// Removes every trailing "/": "C:/data//" becomes "C:/data", and "/" becomes empty.
QString chopTrailingSeparators(QString text)
{
    while (text.endsWith(Sep)) {
        text.chop(1);
    }
    return text;
}

// Merging two sources into one folder is allowed; a file of one replacing the other's is not to go unnoticed.
void reportSharedFolder(RunContext &ctx, int n, const QString &destination)
{
    FileSystem &fs = *ctx.services.fs;
    const QStringList targets{ctx.settings.targetDirectory1(), ctx.settings.targetDirectory2()};
    // Only sources numbered below n are compared, so each pair is reported once, by the later of
    // the two.
    for (int m = 1; m < n; ++m) {
        const QString earlierText = ctx.settings.saveDirectory(m);
        // An empty setting, or an earlier destination that target 1 does not take for this one,
        // skips m.
        if (earlierText.isEmpty() ||
            !nameontarget::takenForOne(fs, destination,
                                       destinationFolder(ctx.settings.targetDirectory1(), earlierText))) {
            continue;
        }
        const exclusions::Excluded earlier = exclusions::targetsInside(fs, earlierText, targets);
        if (earlier.folder == ctx.excluded.folder || !earlier.selfTexts.isEmpty()) {
            continue; // one folder named twice replaces only itself; a target as source was not copied
        }
        // The two source folders are compared with the targets excluded from either left out; the
        // third argument passes whether copysdirs is empty.
        const FileSystem::SharedEntries shared =
            fs.sharedEntries(ctx.excluded.folder, earlier.folder, ctx.fragments.copysdirs.isEmpty(),
                             ctx.excluded.targets + earlier.targets);
        // A warning is added only when at least one entry is shared.
        if (shared.count > 0) {
            ctx.view.addLog(
                sharedLine(n, ctx.settings.saveDirectory(n), m, earlierText, destination, shared));
            ctx.warn();
        }
    }
}

} // namespace

QString sourcePath(const QString &sourceText)
{
    const QString path = chopTrailingSeparators(sourceText);
    // "//" chops to empty, and because the text itself was not empty the root "/" comes back; an
    // empty text stays empty.
    return path.isEmpty() && !sourceText.isEmpty() ? QString(Sep) : path;
}

QString zieldir(const QString &sourceText)
{
    // cleanPath folds "a/b/.." to "a", so the segment can never lead out of target 1.
    const QString clean = QDir::cleanPath(chopTrailingSeparators(sourceText));
    // lastIndexOf gives -1 when there is no "/", so mid(0) takes the whole text: "data" gives the
    // segment "data".
    QString segment = clean.mid(clean.lastIndexOf(Sep) + 1);
    // "/" chops and cleans to empty, and ".." survives cleanPath unchanged; both fall back to the
    // root folder name.
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) {
        segment = QLatin1String(RootFolderName);
    }
    return Sep + segment;
}

QString destinationFolder(const QString &targetText, const QString &sourceText)
{
    QString target = targetText;
    // Only one trailing "/" is removed: "D:/backup/" with source "C:/data" gives "D:/backup/data".
    if (target.endsWith(Sep)) {
        target.chop(1);
    }
    return target + zieldir(sourceText);
}

QString workstring(const QString &sourcePath, const QString &destination, const RunFragments &fragments,
                   const QString &logDir)
{
    // The /LOG: switch is quoted together with its path, so a logDir holding a blank still reaches
    // the copier as one argument.
    return QLatin1String("/c ") + QLatin1String(companion::CopierFile) + QLatin1Char(' ') +
           quoteIfNeeded(sourcePath) + QLatin1Char(' ') + quoteIfNeeded(destination) +
           QLatin1String(" /S /ZB ") + fragments.copysdirs + fragments.NO +
           QLatin1String(" /TEE /NP /NFL /COPY:DAT ") +
           quoteIfNeeded(QLatin1String("/LOG:") + logDir + QLatin1String(companion::CopierLogFile));
}

QString emptyLine(int n, const QString &sourceText)
{
    return QStringLiteral("Copy%1 \"").arg(n) + sourceText +
           QStringLiteral("\" Warnung: Verzeichnis leer, keine Dateien gefunden, Kopie unverändert.");
}

QString mismatchLine(int n, const QString &sourceText, int status, const QString &logFile,
                     const QString &target2)
{
    // target 2 holds the same old entry, and its copy would stop at it once target 1 holds the new one
    const QString alsoTarget2 =
        target2.isEmpty() ? QString() : QStringLiteral(" (und aus Ziel Verzeichnis2 \"%1\")").arg(target2);
    return QStringLiteral("Copy%1 \"").arg(n) + sourceText +
           QStringLiteral(
               "\" Warnung: Was in der Quelle ein Ordner ist und in der Kopie eine Datei (oder umgekehrt), "
               "wurde nicht kopiert (robocopy Status %1, \"Keine Übereinstimmung\" in %2). Entfernen "
               "Sie es aus der Kopie%3, damit der nächste Lauf es sichert.")
               .arg(QString::number(status), logFile, alsoTarget2);
}

QString intoItselfLine(int n, const QString &sourceText, const QString &destination)
{
    return QStringLiteral("Copy%1 -> Fehler beim kopieren ! Die Kopie von \"%2\" ginge nach \"%3\", in die "
                          "Quelle selbst (Zielverzeichnis 1 ist der Ordner über ihr). Wählen Sie ein anderes "
                          "Zielverzeichnis 1.")
        .arg(QString::number(n), sourceText, destination);
}

bool succeeded(const ProgramResult &result)
{
    return result && companion::copierstatus::succeeded(*result);
}

QString resultLine(int n, const QString &sourceText, const ProgramResult &result)
{
    if (succeeded(result)) {
        return QStringLiteral("Copy%1 \"").arg(n) + sourceText + QLatin1String("\" OK.");
    }
    const QString failure = QStringLiteral("Copy%1 -> Fehler beim kopieren !").arg(n);
    // No result means the command processor never started, so there is no status to name.
    if (!result) {
        return failure;
    }
    // A negative status is reported as the copier having been aborted.
    if (*result < 0) {
        return failure + QLatin1String(" (robocopy abgebrochen, Programm wird beendet)");
    }
    if (*result == status::NotFound) {
        return failure + QStringLiteral(" (robocopy nicht gefunden, Status %1)").arg(status::NotFound);
    }
    return failure + QStringLiteral(" (robocopy Status %1)").arg(*result);
}

QString sharedLine(int n, const QString &sourceText, int m, const QString &earlierText,
                   const QString &destination, const FileSystem::SharedEntries &shared)
{
    QString line = QStringLiteral("Copy%1: \"%2\" und \"%3\" (Copy%4) werden beide nach \"%5\" kopiert; ")
                       .arg(QString::number(n), sourceText, earlierText, QString::number(m), destination);
    line += shared.count == 1
                ? QStringLiteral("1 Datei hat in beiden denselben Namen, die Kopie hält nur eine davon: ")
                : QStringLiteral(
                      "%1 Dateien haben in beiden denselben Namen, die Kopie hält von jeder nur eine: ")
                      .arg(shared.count);
    QStringList names;
    for (const QString &name : shared.first) {
        names << QLatin1Char('"') + name + QLatin1Char('"');
    }
    line += names.join(QLatin1String(", "));
    // The count can exceed the listed names: a count of 7 with 5 names listed appends " und 2
    // weitere".
    if (const qint64 more = shared.count - shared.first.size(); more > 0) {
        line += QStringLiteral(" und %1 weitere").arg(more);
    }
    return line + QLatin1Char('.');
}

bool run(RunContext &ctx, int n)
{
    const QString sourceText = ctx.settings.saveDirectory(n);
    const QString destination = destinationFolder(ctx.settings.targetDirectory1(), sourceText);
    // An existing folder is the usual case; any real problem shows in robocopy's status.
    (void)ctx.services.fs->makeDir(destination);
    ctx.view.addLog(QStringLiteral("Copy%1 started...").arg(n));
    // Paths are compared after resolving, so source "D:/a/data" with target 1 "D:/a" is caught;
    // the step fails before anything is copied.
    if (ctx.services.fs->resolvedPath(destination) == ctx.services.fs->resolvedPath(sourceText)) {
        ctx.view.addLog(intoItselfLine(n, sourceText, destination));
        ctx.fail();
        return false;
    }
    // An empty source returns true, so the caller sees success, but only a warning is counted and
    // the earlier copy stays untouched.
    if (ctx.services.fs->isEmptyFolder(sourceText)) {
        ctx.view.addLog(emptyLine(n, sourceText));
        ctx.warn();
        return true;
    }
    ctx.view.stepStarted(QStringLiteral("Kopie %1").arg(n));
    // The full command line is stored in the context before the copier runs.
    ctx.workstring = workstring(sourcePath(sourceText), destination, ctx.fragments, ctx.filesDir) +
                     exclusions::copySwitch(ctx.excluded.targets);
    const ProgramResult result = ctx.services.runner->StartAndWait(
        ctx.progdir + QLatin1String(companion::CommandProcessorFile), ctx.workstring, ctx.fragments.mini);
    ctx.view.addLog(resultLine(n, sourceText, result));
    const bool ok = succeeded(result);
    if (!ok) {
        ctx.fail();
    } else if ((*result & companion::copierstatus::Mismatches) != 0) {
        ctx.view.addLog(mismatchLine(n, sourceText, *result,
                                     ctx.filesDir + QLatin1String(companion::CopierLogFile),
                                     ctx.settings.targetDirectory2()));
        ctx.warn();
    }
    // Shared-folder warnings follow both a successful and a failed copy, but not the into-itself
    // or empty-source exits above.
    reportSharedFolder(ctx, n, destination);
    return ok;
}

} // namespace copystep
