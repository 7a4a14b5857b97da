#include "CopyStep.h"

#include "MyTools/FileSystem.h"
#include "backup/Exclusions.h"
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

QString chopTrailingSeparators(QString text)
{
    while (text.endsWith(Sep)) {
        text.chop(1);
    }
    return text;
}

} // namespace

QString sourcePath(const QString &sourceText)
{
    const QString path = chopTrailingSeparators(sourceText);
    return path.isEmpty() && !sourceText.isEmpty() ? QString(Sep) : path;
}

QString zieldir(const QString &sourceText)
{
    // cleanPath folds "a/b/.." to "a", so the segment can never lead out of target 1.
    const QString clean = QDir::cleanPath(chopTrailingSeparators(sourceText));
    QString segment = clean.mid(clean.lastIndexOf(Sep) + 1);
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) {
        segment = QLatin1String(RootFolderName);
    }
    return Sep + segment;
}

QString destinationFolder(const QString &targetText, const QString &sourceText)
{
    QString target = targetText;
    if (target.endsWith(Sep)) {
        target.chop(1);
    }
    return target + zieldir(sourceText);
}

QString workstring(const QString &sourcePath, const QString &destination, const RunFragments &fragments,
                   const QString &logDir)
{
    return QLatin1String("/c ") + QLatin1String(companion::CopierFile) + QLatin1Char(' ') +
           quoteIfNeeded(sourcePath) + QLatin1Char(' ') + quoteIfNeeded(destination) +
           QLatin1String(" /S /ZB ") + fragments.copysdirs + fragments.NO +
           QLatin1String(" /TEE /NP /NFL /COPY:DAT ") +
           quoteIfNeeded(QLatin1String("/LOG:") + logDir + QLatin1String(companion::CopierLogFile));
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
    if (!result) {
        return failure;
    }
    if (*result < 0) {
        return failure + QLatin1String(" (robocopy abgebrochen, Programm wird beendet)");
    }
    if (*result == status::NotFound) {
        return failure + QStringLiteral(" (robocopy nicht gefunden, Status %1)").arg(status::NotFound);
    }
    return failure + QStringLiteral(" (robocopy Status %1)").arg(*result);
}

bool run(RunContext &ctx, int n)
{
    const QString sourceText = ctx.settings.saveDirectory(n);
    const QString destination = destinationFolder(ctx.settings.targetDirectory1(), sourceText);
    // An existing folder is the usual case; any real problem shows in robocopy's status.
    (void)ctx.services.fs->makeDir(destination);
    ctx.view.addLog(QStringLiteral("Copy%1 started...").arg(n));
    ctx.view.stepStarted(QStringLiteral("Kopie %1").arg(n));
    ctx.workstring = workstring(sourcePath(sourceText), destination, ctx.fragments, ctx.filesDir) +
                     exclusions::copySwitch(ctx.excluded.targets);
    const ProgramResult result = ctx.services.runner->StartAndWait(
        ctx.progdir + QLatin1String(companion::CommandProcessorFile), ctx.workstring, ctx.fragments.mini);
    ctx.view.addLog(resultLine(n, sourceText, result));
    const bool ok = succeeded(result);
    if (!ok) {
        ctx.fail();
    }
    return ok;
}

} // namespace copystep
