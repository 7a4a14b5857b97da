// Starts an outside program and waits for it while the window stays usable (the run's StartAndWait).
#pragma once

#include <QString>

struct ProgramResult {
    bool started = false; // false: the file does not exist, is a directory, or could not be started
    int exitStatus = -1;  // the program's status, 128 + signal when killed, -1 when the wait ended on quit
};

class ProgramRunner {
public:
    virtual ~ProgramRunner() = default;

    // Starts executeFile with paramString split by the Windows command-line rules (no shell), its output
    // shown in a console window of its own (minimised when asked; closing it ends the program's process
    // group). Waits in the order pump events, sleep 100 ms, query, until the program has ended or the
    // application quits.
    virtual ProgramResult StartAndWait(const QString &executeFile, const QString &paramString,
                                       bool minimized) = 0;
};
