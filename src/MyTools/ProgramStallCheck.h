// The stall watch of one started program, as the runner and the capture keep it while they wait: it reads the
// program's work from /proc and tells a StallListener when the program stalls and when it works again.
#pragma once

#include "MyTools/InactivityWatch.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <functional>
#include <sys/types.h>

class StallListener;

// After this long without any work, a started program is taken as stalled.
inline constexpr qint64 kStallLimitMs = 15 * 60 * 1000;

// The limit in milliseconds: SICHERUNG_STALL_MINUTES when it holds a number of minutes above 0 (a fraction
// too), else kStallLimitMs. A very slow disk may want more; the tests want less.
qint64 stallLimitFromEnvironment();

// The name a stall is told by: the started program's file name, and for "Cmd.exe /c robocopy …" the program
// that the command processor runs.
QString stalledProgramName(const QString &program, const QStringList &arguments);

class ProgramStallCheck {
public:
    // program: the name the listener is given. Without a listener nothing is read.
    ProgramStallCheck(pid_t pid, QString program, StallListener *listener, qint64 limitMs);
    // The same for work other than a started program, whose work the probe reads.
    ProgramStallCheck(InactivityWatch::Probe probe, QString program, StallListener *listener, qint64 limitMs);

    // Called on each pass of the wait.
    void check();
    // The program has ended (not when the wait was left without it): a stall that was told has ended too.
    void ended();

private:
    void tell(InactivityWatch::Event event);

    QString m_program;
    StallListener *m_listener;
    InactivityWatch m_watch;
    QElapsedTimer m_clock;
};

// Runs work beside the window (MyTools/ServedWait) and watches the threads it starts as a program is watched;
// name is what the listener is given ("Die Kopie nach /mnt/nas/").
void runWatched(const std::function<void()> &work, const QString &name, StallListener *listener,
                qint64 limitMs);
