// Runs one command line through the command processor with no window and hands its output over line by line
// (the process side of the run's GetDosOutput).
#pragma once

#include "MyTools/Result.h"

#include <QString>
#include <functional>

struct CapturedOutput {
    int exitStatus = -1; // the command processor's status, 128 + signal when killed
};

// A failure: the command processor could not be started (missing, or no such workDir).
using CaptureResult = Result<CapturedOutput>;

class CommandCapture {
public:
    virtual ~CommandCapture() = default;

    // Runs "Cmd.exe /C commandLine" in workDir, standard output and error into one pipe, read until the pipe
    // reports its end. Each output line (see LineSplitter) goes to onLine as soon as it is complete, and is
    // not kept: a command may write a line for each of a million files. Events are pumped at least every
    // 50 ms, however fast or slow the lines come.
    virtual CaptureResult run(const QString &commandLine, const QString &workDir,
                              const std::function<void(const QString &)> &onLine) = 0;
};
