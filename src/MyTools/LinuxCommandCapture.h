// The console capture on Linux: "Cmd.exe /C commandLine" with one pipe for standard output and error, read
// until every holder of its write end has ended.
#pragma once

#include "MyTools/CommandCapture.h"
#include "MyTools/ProgramStallCheck.h"

#include <QString>

class ProgressListener;
class StallListener;

class LinuxCommandCapture : public CommandCapture {
public:
    // Cmd.exe is looked up in programDir first, then in the command's workDir, then along PATH.
    // progress, when set, gets what the command reports on the progress channel (it must outlive the
    // capture). stall, when set, is told when the command and its children have done nothing for
    // stallLimitMs, and when they work again.
    explicit LinuxCommandCapture(const QString &programDir, ProgressListener *progress = nullptr,
                                 StallListener *stall = nullptr, qint64 stallLimitMs = kStallLimitMs);

    CaptureResult run(const QString &commandLine, const QString &workDir,
                      const std::function<void(const QString &)> &onLine) override;

    // The Cmd.exe that a run in workDir would start; empty when there is none.
    QString findCommandProcessor(const QString &workDir) const;

private:
    QString m_programDir;
    ProgressListener *m_progress;
    StallListener *m_stall;
    qint64 m_stallLimitMs;
};
