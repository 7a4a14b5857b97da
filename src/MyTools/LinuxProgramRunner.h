// The program runner on Linux: starts the program directly with its parameter text split by the Windows
// rules, in a process group of its own, and waits for it while the window stays usable.
#pragma once

#include "MyTools/ProgramRunner.h"

class LinuxProgramRunner : public ProgramRunner {
public:
    enum class Output {
        ConsoleWindow, // the program's output in a console window of its own; closing it ends the program
        StandardError, // no window (no display): the output goes to this program's standard error
    };

    explicit LinuxProgramRunner(Output output = Output::ConsoleWindow);

    // The wait also ends when the application quits: once QCoreApplication::closingDown() holds, or once a
    // QEvent::Quit (sent by quit() and by closing the last window) has reached the application object during
    // the wait. The program is then neither stopped nor told, and exitStatus is -1; with its console window
    // gone its further output meets a closed pipe.
    ProgramResult StartAndWait(const QString &executeFile, const QString &paramString,
                               bool minimized) override;

private:
    Output m_output;
};
