#include "HeadlessRun.h"

#include "HeadlessView.h"
#include "LoadedSettings.h"
#include "MyTools/FileRunLock.h"
#include "MyTools/LinuxServices.h"
#include "MyTools/PathBytes.h"
#include "ProgramOptions.h"
#include "backup/BackupRun.h"
#include "settings/IniFile.h"
#include "settings/ProgramDirectory.h"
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
    return FileRunLock::lockFileForSettings(settingsFile);
}

int runHeadless(const QString &executablePath, const QString &settingsFile, std::FILE *out, std::FILE *err)
{
    const QString progdir = programDirectory(executablePath);
    const QString settingsPath = settingsFile.isEmpty() ? settingsFileFor(executablePath) : settingsFile;
    struct stat st {};
    if (::stat(pathToBytes(settingsPath).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // Without its settings a scheduled run would only meet the first pre-check; say what is wrong
        // instead.
        printLine(err, QStringLiteral("Einstellungsdatei \"%1\" nicht gefunden.").arg(settingsPath));
        return ExitStatus::EndedEarly;
    }
    IniFile store(settingsPath);
    const LoadedSettings settings(readSettings(store, progdir));
    HeadlessView view(out, err);

    // As the window does when it is shown: a missing companion program is written from the program's own
    // copy.
    if (const Result<> written = writeMissingToolFiles(progdir); !written) {
        printLine(err, written.reason());
    }

    LinuxServicesOptions options;
    options.programDir = progdir;
    options.lockFile = runLockFileFor(settingsPath);
    LinuxServices services(options);

    BackupRun run(settings, view, services.services());
    run.setProgdir(progdir);
    return exitStatusFor(run.Start_ButtonClick());
}
