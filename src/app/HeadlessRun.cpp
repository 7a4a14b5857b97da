#include "HeadlessRun.h"

#include "HeadlessView.h"
#include "LoadedSettings.h"
#include "MyTools/LinuxServices.h"
#include "MyTools/PathBytes.h"
#include "ProgramOptions.h"
#include "backup/BackupRun.h"
#include "settings/IniFile.h"
#include "settings/OwnFolders.h"
#include "settings/SettingsTable.h"
#include "settings/ToolFile.h"

#include <sys/stat.h>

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

} // namespace

QString runLockFileFor(const QString &settingsFile)
{
    return settingsFile + QStringLiteral(".lock");
}

int runHeadless(const OwnFolders &folders, const QString &settingsFile, std::FILE *out, std::FILE *err)
{
    const QString settingsPath = settingsFile.isEmpty() ? folders.settingsFile : settingsFile;
    struct stat st {};
    if (::stat(pathToBytes(settingsPath).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // Without its settings a scheduled run would only meet the first pre-check; say what is wrong
        // instead.
        printLine(err, QStringLiteral("Einstellungsdatei \"%1\" nicht gefunden.").arg(settingsPath));
        return ExitStatus::EndedEarly;
    }
    IniFile store(settingsPath);
    const LoadedSettings settings(readSettings(store, folders.defaultTarget));
    HeadlessView view(out, err);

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

    LinuxServicesOptions options;
    options.programDir = folders.programs;
    options.lockFile = runLockFileFor(settingsPath);
    LinuxServices services(options);

    BackupRun run(settings, view, services.services());
    run.setProgdir(folders.programs);
    run.setFilesDir(folders.files);
    return exitStatusFor(run.Start_ButtonClick());
}
