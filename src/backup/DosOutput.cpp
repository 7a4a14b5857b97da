#include "DosOutput.h"

#include "backup/RunSettings.h"
#include "backup/RunView.h"
#include "common/Companions.h"

namespace {

using companion::ArchiverStatus;
namespace cmdstatus = companion::cmdstatus;

bool is(const CaptureResult &result, ArchiverStatus status)
{
    return result && result->exitStatus == static_cast<int>(status);
}

} // namespace

DosVerdict archiverVerdict(const CaptureResult &result)
{
    if (!result) {
        return DosVerdict::NotStarted;
    }
    if (is(result, ArchiverStatus::Success)) {
        return DosVerdict::Ok;
    }
    if (is(result, ArchiverStatus::Warning) || is(result, ArchiverStatus::NoFiles)) {
        return DosVerdict::Warning;
    }
    return DosVerdict::Failed;
}

QString archiverResultLine(const QString &label, const CaptureResult &result)
{
    switch (archiverVerdict(result)) {
    case DosVerdict::Ok:
        return label + QLatin1String(" OK.");
    case DosVerdict::Warning:
        if (is(result, ArchiverStatus::NoFiles)) {
            return label +
                   QStringLiteral(" Warnung: WinRAR Status %1, keine Dateien gefunden, Archiv unverändert.")
                       .arg(static_cast<int>(ArchiverStatus::NoFiles));
        }
        // status 1: files left out, or damaged entries repaired or kept; the archive itself is in place
        return label + QStringLiteral(" Warnung: WinRAR Status %1, nicht alle Dateien wurden gepackt oder "
                                      "beschädigte Einträge gefunden (siehe Meldungen oben).")
                           .arg(static_cast<int>(ArchiverStatus::Warning));
    case DosVerdict::NotStarted:
        return label + QLatin1String(" -> Fehler beim Packen ! (Cmd.exe konnte nicht gestartet werden)");
    case DosVerdict::Failed:
        break;
    }
    if (result->exitStatus == cmdstatus::NotFound) {
        return label + QStringLiteral(" -> Fehler beim Packen ! (WinRar.exe nicht gefunden, Status %1)")
                           .arg(cmdstatus::NotFound);
    }
    if (is(result, ArchiverStatus::Corrupt)) {
        // the archive found damaged, or the new one not read back as written: the old one stays
        return label + QStringLiteral(" -> Fehler beim Packen ! (WinRAR Status %1, Archiv fehlerhaft, das "
                                      "bisherige Archiv bleibt unverändert)")
                           .arg(static_cast<int>(ArchiverStatus::Corrupt));
    }
    return label + QStringLiteral(" -> Fehler beim Packen ! (WinRAR Status %1)").arg(result->exitStatus);
}

QStringList confirmationLines(const QString &target1, Action action, const QString &zipName)
{
    QStringList lines{QLatin1String("CopyDir ") + target1 + QLatin1String(" OK.")};
    if (zips(action)) {
        lines << QLatin1String("Zip File ") + target1 + zipName + QLatin1String(".zip OK.");
    }
    return lines;
}

DosVerdict GetDosOutput(const RunSettings &settings, RunView &view, CommandCapture &capture,
                        const QString &CommandLine, const QString &Work, const QString &label,
                        bool emptyIsNormal)
{
    const CaptureResult result =
        capture.run(CommandLine, Work, [&view](const QString &line) { view.addLog(line); });
    if (emptyIsNormal && is(result, ArchiverStatus::NoFiles)) {
        view.addLog(label + QStringLiteral(" enthält keine Dateien, kein Archiv nötig."));
        return DosVerdict::Ok;
    }
    const DosVerdict verdict = archiverVerdict(result);
    if (verdict == DosVerdict::Ok) {
        // Only a clean status confirms the archive: a warning (some files left out, or nothing found and the
        // archive unchanged) must not read as one. The window's fields are read now, as they stand when the
        // command has ended.
        for (const QString &line :
             confirmationLines(settings.targetDirectory1(), settings.action(), settings.zipName())) {
            view.addLog(line);
        }
    }
    view.addLog(archiverResultLine(label, result));
    return verdict;
}
