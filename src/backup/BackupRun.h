// The backup run (Start_ButtonClick): pre-checks, pruning, copy and archive steps for the four sources, the
// copy into target 2, the saved run log, AutoExit and AutoSDown.
#pragma once

#include "MyTools/Services.h"

#include <QString>

class RunView;

class BackupRun {
public:
    enum class End {
        Refused,        // another run was in progress (in this process or, through the lock, in another)
        PreCheck,       // a pre-check failed
        MissingSource,  // a source directory did not exist (copy modes)
        ArchiveRefused, // an existing archive was refused
        Normal,         // the run reached its wrap-up
    };
    struct Outcome {
        End end = End::Normal;
        bool failed = false; // a step failed (tool status, copy into target 2 ...)
        bool warned = false; // a step ended with a warning (archiver status 1 or 10)
    };

    BackupRun(RunView &view, const Services &services);
    ~BackupRun();

    void setProgdir(const QString &progdir) { m_progdir = progdir; }
    const QString &progdir() const { return m_progdir; }

    Outcome Start_ButtonClick();
    bool running() const { return m_running; }

private:
    RunView &m_view;
    Services m_services;
    QString m_progdir;
    bool m_running = false;
};
