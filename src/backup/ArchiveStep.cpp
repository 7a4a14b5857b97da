#include "ArchiveStep.h"

#include "MyTools/FileSystem.h"
#include "MyTools/PathBytes.h"
#include "backup/DosOutput.h"
#include "backup/Exclusions.h"
#include "backup/NameOnTarget.h"
#include "backup/Quoting.h"
#include "backup/RunContext.h"
#include "backup/RunSettings.h"
#include "backup/RunView.h"
#include "common/Companions.h"

#include <QCryptographicHash>
#include <QDir>
#include <string>

namespace archivestep {

namespace {

constexpr qsizetype MaxNameChars = 100;
// The longest file name ext4, btrfs, XFS and exFAT take (NAME_MAX), less the archiver's ".tmp" beside it.
constexpr qsizetype MaxArchiveNameBytes = 255 - 4;

QString zipLabel(const QString &sourceDir)
{
    return QLatin1String("ZIP1 \"") + sourceDir + QLatin1Char('"');
}

void tally(RunContext &ctx, DosVerdict verdict)
{
    if (verdict == DosVerdict::Failed || verdict == DosVerdict::NotStarted) {
        ctx.fail();
    } else if (verdict == DosVerdict::Warning) {
        ctx.warn();
    }
}

// The last name of a clean path.
QString nameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// The archive of this run that the target takes key's name for, though the two are spelled apart: on exFAT
// "Bilder~" and "bilder~" are one file, and updating it would drop the other folder's entries. Only names
// of one clash key are asked of the file system.
QString sameOnTarget(RunContext &ctx, const QString &key)
{
    const QByteArray clash = nameontarget::clashKeyOf(key);
    for (auto it = ctx.archivesByClashKey.constFind(clash);
         it != ctx.archivesByClashKey.cend() && it.key() == clash; ++it) {
        if (*it != key && ctx.services.fs->takenForOne(*it, key)) {
            return *it;
        }
    }
    return {};
}

// Records that archive is now packed from sourceDir. False when this run has packed it already, or one that
// the target takes for it: then it is left alone, with a failure line naming both folders (or a warning
// when it was the same folder).
bool claimArchive(RunContext &ctx, const QString &archive, const QString &sourceDir)
{
    const QString key = QDir::cleanPath(archive);
    auto earlier = ctx.archives.constFind(key);
    QString note;
    if (earlier == ctx.archives.cend()) {
        const QString same = sameOnTarget(ctx, key);
        if (same.isEmpty()) {
            ctx.archives.insert(key, sourceDir);
            ctx.archivesByClashKey.insert(nameontarget::clashKeyOf(key), key);
            return true;
        }
        earlier = ctx.archives.constFind(same);
        note = sameNameNote(nameOf(same));
    }
    ctx.view.addLog(sameArchiveLine(zipLabel(sourceDir), archive, *earlier, sourceDir) + note);
    if (*earlier == sourceDir) {
        ctx.warn();
    } else {
        ctx.fail();
    }
    return false;
}

void pack(RunContext &ctx, const QString &step, const QString &archive, const QString &sourceDir,
          const QString &sdirs, const QStringList &excluded, bool emptyIsNormal = false)
{
    if (!claimArchive(ctx, archive, sourceDir)) {
        return;
    }
    ctx.view.stepStarted(step);
    ctx.workstring = archiveCommand(ctx.progdir, ctx.fragments.NOzip, sdirs, archive, sourceDir,
                                    exclusions::archiveSwitches(excluded));
    tally(ctx, GetDosOutput(ctx.settings, ctx.view, *ctx.services.capture, ctx.workstring, ctx.progdir,
                            zipLabel(sourceDir), emptyIsNormal));
}

void packPerSubdirectory(RunContext &ctx, int n, const QString &sourceText, const QString &archive,
                         const QString &name)
{
    const QString step = QStringLiteral("ZIP %1").arg(n);
    ShowDir(ctx, sourceText);
    const QStringList subdirs = ctx.view.subdirList();
    // Only what lies directly in the source: no recursion fragment. Made whatever stop says. A source of
    // subfolders alone has no files of its own, which is no reason to warn; an empty or missing one is.
    pack(ctx, step, archive, sourceText, QString(), ctx.excluded.targets, !subdirs.isEmpty());
    const QString fn = copyfn(sourceText);
    for (const QString &sub : subdirs) {
        ctx.view.processMessages();
        const QString saveDir = sourceText + sub + QLatin1Char('/');
        if (ctx.view.stopRequested()) {
            // the log must tell which archives the user's Stop left out
            ctx.view.addLog(stoppedLogLine(saveDir));
        } else if (!exclusions::subfolderIsTarget(ctx.excluded, sub)) {
            // a target that is a subfolder of the source holds backups only: it gets no archive.
            // An empty subfolder is listed, so it exists: nothing to pack there is no warning either
            pack(ctx, step + QStringLiteral(": ") + sub,
                 subdirArchivePath(ctx.settings.targetDirectory1(), fn, sub, name, ctx.dt), saveDir,
                 ctx.fragments.sdirs, exclusions::targetsInsideSubfolder(ctx.excluded, sub), true);
        }
        ctx.view.processMessages();
    }
}

// part cut to roomBytes with its mark; part itself where it fits, or where the rest alone leaves no room (the
// archiver then names the failure).
QString fittedNamePart(const QString &part, qsizetype roomBytes)
{
    constexpr qsizetype MarkBytes = 10; // "~" + 8 hex digits + "~"
    const QByteArray bytes = pathToBytes(part);
    if (bytes.size() <= roomBytes || roomBytes <= MarkBytes) {
        return part;
    }
    QString cut = part;
    while (!cut.isEmpty() && (pathToBytes(cut).size() > roomBytes - MarkBytes || cut.back() == u'~')) {
        cut.chop(1);
        // never leave half of a surrogate pair
        if (!cut.isEmpty() && cut.back().isHighSurrogate()) {
            cut.chop(1);
        }
    }
    const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(8);
    return cut + QLatin1Char('~') + QString::fromLatin1(hash) + QLatin1Char('~');
}

} // namespace

QString copyfn(const QString &sourceText)
{
    QString fn = sourceText.startsWith(QLatin1Char('/')) ? sourceText.mid(1) : sourceText;
    if (fn.size() > MaxNameChars) {
        fn.truncate(MaxNameChars);
        // never leave half of a surrogate pair at the end of a file name
        if (fn.back().isHighSurrogate()) {
            fn.chop(1);
        }
    }
    return fn.replace(QLatin1Char('/'), QLatin1Char('~'));
}

QString archivePath(const QString &targetText, const QString &copyfn, const QString &nameText,
                    const QString &dt)
{
    const QString tail = nameText + dt + QLatin1String(".zip");
    return targetText + fittedNamePart(copyfn, MaxArchiveNameBytes - pathToBytes(tail).size()) + tail;
}

QString subdirArchivePath(const QString &targetText, const QString &copyfn, const QString &subdir,
                          const QString &nameText, const QString &dt)
{
    return archivePath(targetText, copyfn + subdir + QLatin1Char('~'), nameText, dt);
}

QString archiveCommand(const QString &progdir, const QString &NOzip, const QString &sdirs,
                       const QString &archive, const QString &sourceDir, const QString &exclusions)
{
    return quoteIfNeeded(progdir + QLatin1String(companion::ArchiverFile)) + QLatin1String(" u ") + NOzip +
           sdirs + exclusions + alwaysQuoted(archive) + QLatin1Char(' ') +
           alwaysQuoted(sourceDir + QLatin1String("*.*"));
}

QString existsLogLine(int n, const QString &archive)
{
    QString stem = archive;
    if (stem.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
        stem.chop(4);
    }
    return QStringLiteral("Zip%1 -> ").arg(n) + stem + QLatin1String(".Zip existiert schon !");
}

QString sameArchiveLine(const QString &label, const QString &archive, const QString &earlierDir,
                        const QString &sourceDir)
{
    if (earlierDir == sourceDir) {
        return label + QLatin1String(" Warnung: in diesem Lauf schon gepackt (") + archive +
               QLatin1String(").");
    }
    return label + QLatin1String(" -> Fehler beim Packen ! Das Archiv ") + archive +
           QStringLiteral(" wurde in diesem Lauf schon für \"") + earlierDir +
           QStringLiteral("\" gepackt und bleibt unverändert.");
}

QString sameNameNote(const QString &earlierName)
{
    return QStringLiteral(" (Auf dem Ziel ist das derselbe Name wie \"") + earlierName +
           QStringLiteral("\": dort zählen Groß- und Kleinschreibung nicht.)");
}

QString existsMessage(int n, const QString &archive)
{
    const QString advice =
        n == 1 ? QStringLiteral(" existiert schon ! Anderen Dateiname oder Ziel wählen !")
               : QStringLiteral(" existiert schon ! Anderer Dateiname oder Ziel oder Insert !");
    return QLatin1String("Sicherung ") + archive + advice;
}

QString stoppedLogLine(const QString &sourceDir)
{
    return QLatin1String("Stop -> ") + zipLabel(sourceDir) + QStringLiteral(" übersprungen !");
}

void ShowDir(RunContext &ctx, const QString &sourceText)
{
    ctx.view.setSubdirList(ctx.services.fs->subdirectories(sourceText));
}

Result run(RunContext &ctx, int n)
{
    if (n != 2) {
        ctx.view.addLog(QStringLiteral("Zip%1 started...").arg(n));
    }
    const QString sourceText = ctx.settings.saveDirectory(n);
    const QString name = ctx.settings.zipName();
    const QString archive = archivePath(ctx.settings.targetDirectory1(), copyfn(sourceText), name, ctx.dt);
    // An archive this run has written, under this name or one the target takes for it, exists for that reason
    // alone; packing it again is refused in pack().
    if (ctx.services.fs->fileExists(archive) && !ctx.settings.insertZip() &&
        !ctx.archives.contains(QDir::cleanPath(archive)) &&
        sameOnTarget(ctx, QDir::cleanPath(archive)).isEmpty()) {
        ctx.view.addLog(existsLogLine(n, archive));
        ctx.view.showMessage(existsMessage(n, archive));
        // the directory went without its archive
        ctx.fail();
        return n == 3 ? Result::Refused : Result::RefusedEndRun;
    }
    if (n == 2) {
        ctx.view.addLog(QStringLiteral("Zip2 started..."));
    }
    if (ctx.settings.zipJeSubdir()) {
        packPerSubdirectory(ctx, n, sourceText, archive, name);
    } else {
        pack(ctx, QStringLiteral("ZIP %1").arg(n), archive, sourceText, ctx.fragments.sdirs,
             ctx.excluded.targets);
    }
    ctx.view.processMessages();
    ctx.view.wait(250);
    return Result::Done;
}

} // namespace archivestep
