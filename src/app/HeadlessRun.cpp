#include "HeadlessRun.h"

#include "HeadlessView.h"
#include "LoadedSettings.h"
#include "MyTools/FileRunLock.h"
#include "MyTools/LinuxServices.h"
#include "MyTools/PathBytes.h"
#include "ProgramOptions.h"
#include "RunProgress.h"
#include "RunRecord.h"
#include "StallNotice.h"
#include "TerminalProgress.h"
#include "backup/BackupRun.h"
#include "settings/IniFile.h"
#include "settings/OwnFolders.h"
#include "settings/SettingsTable.h"
#include "settings/ToolFile.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

void printLine(std::FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", shownText(text).toUtf8().constData());
    std::fflush(stream);
}

int exitStatusFor(const BackupRun::Outcome &outcome)
{
    if (outcome.end != BackupRun::End::Normal) {
        return ExitStatus::EndedEarly;
    }
    return outcome.failed || outcome.warned ? ExitStatus::StepFailed : ExitStatus::Ok;
}

BackupRun::Outcome runOnce(const OwnFolders &folders, const QString &settingsPath, const Services &services,
                           const std::function<void(const BackupRun::Outcome &)> &beforeShutdown,
                           HeadlessView &view, std::FILE *err)
{
    struct stat st {};
    if (::stat(pathToBytes(settingsPath).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // Without its settings a scheduled run would only meet the first pre-check; say what is wrong
        // instead.
        const QString missing = QStringLiteral("Einstellungsdatei \"%1\" nicht gefunden.").arg(settingsPath);
        printLine(err, missing);
        return {BackupRun::End::PreCheck, false, false, missing};
    }
    IniFile store(settingsPath);
    // Read as the defaults, a file that cannot be read would also meet only the first pre-check.
    if (const QString why = store.readFailure(); !why.isEmpty()) {
        const QString unreadable =
            QStringLiteral("Einstellungsdatei \"%1\" kann nicht gelesen werden: %2").arg(settingsPath, why);
        printLine(err, unreadable);
        return {BackupRun::End::PreCheck, false, false, unreadable};
    }
    const LoadedSettings settings(readSettings(store, folders.defaultTarget));

    // As the window does when it is shown: a portable copy writes a missing companion program from its own
    // copy. An installed one uses what the installation holds.
    if (!folders.installed) {
        if (const Result<> written = writeMissingToolFiles(folders.programs); !written) {
            printLine(err, written.reason());
        }
    }
    if (const Result<> made = makeUserFolders(folders); !made) {
        printLine(err, made.reason());
    }

    BackupRun run(settings, view, services);
    run.setProgdir(folders.programs);
    run.setFilesDir(folders.files);
    run.setBeforeShutdown(beforeShutdown);
    return run.Start_ButtonClick();
}

} // namespace

QString runLockFileFor(const QString &settingsFile)
{
    return FileRunLock::lockFileForSettings(settingsFile);
}

int runHeadless(const OwnFolders &folders, const QString &settingsFile, std::FILE *out, std::FILE *err)
{
    const QString settingsPath = settingsFile.isEmpty() ? folders.settingsFile : settingsFile;
    LinuxServicesOptions options;
    options.programDir = folders.programs;
    options.lockFile = runLockFileFor(settingsPath);
    // On a terminal a line shows each step's progress, and the copier's output is written above it; to a
    // file or a pipe nothing is written beyond the log, the messages and the copier's own output.
    HeadlessView view(out, err);
    RunProgress progress;
    TerminalProgress terminal(err);
    TerminalProgramOutput programOutput(terminal, err);
    if (::isatty(fileno(err)) != 0) {
        progress.setDisplay([&terminal](const QString &text) { terminal.show(text); });
        view.setProgress(&progress, &terminal);
        options.progress = &progress;
        options.programOutput = &programOutput;
    }
    // Nobody watches this run: a companion program that stalls is told to the desktop as well as in the log.
    StallNotice stall(settingsPath);
    stall.setLog([&view](const QString &line) { view.addLog(line); });
    stall.setUnattended(true);
    options.stall = &stall;
    LinuxServices services(options);
    stall.setNotifier(services.services().notifier);
    // Nobody started this run by hand: what went wrong is told to the desktop too, and an overdue backup is
    // named once the run has ended.
    RunRecord record(folders.state, settingsPath, services.services().clock, services.services().notifier);
    // With AutoSDown the record is made before the power-off request, which may end the program at once.
    bool recorded = false;
    const auto recordRun = [&](const BackupRun::Outcome &outcome) {
        recorded = true;
        for (const QString &line : record.afterRun(outcome, true)) {
            printLine(err, line);
        }
    };
    const BackupRun::Outcome outcome =
        runOnce(folders, settingsPath, services.services(), recordRun, view, err);
    if (!recorded) {
        recordRun(outcome);
    }
    if (const QString notice = record.overdueNotice(); !notice.isEmpty()) {
        printLine(err, notice);
    }
    return exitStatusFor(outcome);
}
