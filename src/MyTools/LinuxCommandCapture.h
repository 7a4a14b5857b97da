// The console capture on Linux: "Cmd.exe /C commandLine" with one pipe for standard output and error, read
// until every holder of its write end has ended.
#pragma once

#include "MyTools/CommandCapture.h"

#include <QString>

class LinuxCommandCapture : public CommandCapture {
public:
    // Cmd.exe is looked up in programDir first, then in the command's workDir, then along PATH.
    explicit LinuxCommandCapture(const QString &programDir);

    CaptureResult run(const QString &commandLine, const QString &workDir,
                      const std::function<void(const QString &)> &onLine) override;

    // The Cmd.exe that a run in workDir would start; empty when there is none.
    QString findCommandProcessor(const QString &workDir) const;

private:
    QString m_programDir;
};
