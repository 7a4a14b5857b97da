// Starts an outside program and waits for it while the window stays usable (the run's StartAndWait).
#pragma once

#include "MyTools/Result.h"

#include <QString>

// The program's exit status: 128 + signal when it was killed, -1 when the wait ended because the application
// quits. A failure: the program could not be started (the file does not exist, is a directory, or the start
// failed).
using ProgramResult = Result<int>;

class ProgramRunner {
public:
    virtual ~ProgramRunner() = default;

    // Starts executeFile with paramString split by the Windows command-line rules (no shell), its output
    // shown as the runner's ProgramOutput shows it (minimised when asked; a close request ends the program's
    // process group). Waits in the order pump events, sleep 100 ms, query, until the program has ended or the
    // application quits.
    virtual ProgramResult StartAndWait(const QString &executeFile, const QString &paramString,
                                       bool minimized) = 0;
};
