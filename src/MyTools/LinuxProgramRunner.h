// The program runner on Linux: starts the program directly with its parameter text split by the Windows
// rules, in a process group of its own, and waits for it while the window stays usable.
#pragma once

#include "MyTools/ProgramRunner.h"
#include "MyTools/ProgramStallCheck.h"

class ProgramOutput;
class ProgressListener;
class StallListener;

class LinuxProgramRunner : public ProgramRunner {
public:
    // output shows each started program's lines (it must outlive the runner); when it asks for the program to
    // end, its process group gets SIGTERM, and SIGKILL after a grace time. Without an output, or when it
    // cannot show anything now, the program writes to this process's standard error.
    // progress, when set, gets what the program reports on the progress channel (it must outlive the
    // runner). stall, when set, is told when the program and its children have done nothing for stallLimitMs,
    // and when they work again.
    explicit LinuxProgramRunner(ProgramOutput *output = nullptr, ProgressListener *progress = nullptr,
                                StallListener *stall = nullptr, qint64 stallLimitMs = kStallLimitMs);

    // The wait also ends when the application quits: once QCoreApplication::closingDown() holds, or once a
    // QEvent::Quit (sent by quit() and by closing the last window) has reached the application object during
    // the wait. The program is then neither stopped nor told, and the status is -1; with its output closed
    // its further output meets a closed pipe.
    ProgramResult StartAndWait(const QString &executeFile, const QString &paramString,
                               bool minimized) override;

private:
    ProgramOutput *m_output;
    ProgressListener *m_progress;
    StallListener *m_stall;
    qint64 m_stallLimitMs;
};
