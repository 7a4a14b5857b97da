// The backup run (Start_ButtonClick): pre-checks, the clean-up of interrupted runs, pruning, copy and archive
// steps for the four sources, the copy into target 2, the saved run log, AutoExit and AutoSDown.
#pragma once

#include "MyTools/Result.h"
#include "MyTools/Services.h"

#include <QString>
#include <functional>
#include <optional>

class RunSettings;
class RunView;
struct RunContext;

class BackupRun {
public:
    enum class End {
        Refused,        // another run was in progress (in this process or, through the lock, in another)
        PreCheck,       // a pre-check failed
        MissingSource,  // a source directory did not exist (copy modes)
        ArchiveRefused, // an existing archive was refused
        TargetLost,     // target 1 was no longer the folder the run began to write into (a disk unmounted)
        Normal,         // the run reached its wrap-up
    };
    struct Outcome {
        End end = End::Normal;
        bool failed = false; // a step failed (tool status, copy into target 2 ...)
        bool warned = false; // a warning: archiver status 1 or 10, no action chosen, target 1 had to be made
        // What went wrong first, in the run's words: the run-log line of the first failure or warning, or
        // what ended the run early (its message or its last line). Empty for a run without either.
        QString problem;
    };

    // Every service but services.lock must be set; settings, view and the services must outlive the run
    // object.
    BackupRun(const RunSettings &settings, RunView &view, const Services &services);
    ~BackupRun();

    // The folder of the companion programs Cmd.exe and WinRar.exe, with one trailing "/".
    void setProgdir(const QString &progdir) { m_progdir = progdir; }
    const QString &progdir() const { return m_progdir; }
    // Where the run saves "Copylog.txt" and the copier writes "RoboCopy.dat", with one trailing "/"; until
    // set, progdir (a portable copy keeps them beside the program).
    void setFilesDir(const QString &dir) { m_filesDir = dir; }
    const QString &filesDir() const { return m_filesDir.isEmpty() ? m_progdir : m_filesDir; }

    // Called with the run's outcome just before AutoSDown asks the system to power off, so that what follows
    // a run (a remembered success, a notification) does not race the shutdown. Not called without AutoSDown.
    void setBeforeShutdown(std::function<void(const Outcome &)> hook) { m_beforeShutdown = std::move(hook); }

    // One whole run. A Start while a run is in progress (the run pumps events) adds a line to the run log and
    // returns End::Refused without touching anything else; so does a lock held by another process or one that
    // cannot be taken, after a message box with the lock's reason. Every other way out restores the top-most
    // windows exactly once and shows the window.
    Outcome Start_ButtonClick();
    bool running() const { return m_running; }

    // Writes "Copylog.txt" again from the run log when the last run saved it, so that lines added once the
    // run ended (a notification the desktop did not take) are in it too; a run that ended early keeps its
    // rule of leaving the file alone. Nothing to do is success.
    Result<> saveLogAgain();

    // The message for the first failing pre-check, empty when all pass. Reads the settings and the file
    // system.
    QString preCheckMessage() const;

private:
    Outcome run(RunContext &ctx);
    std::optional<End> directory(RunContext &ctx, int n);
    // The folders below target 1 whose ZIP files pruning leaves alone.
    QStringList keptFromPruning() const;
    void makeTarget1(RunContext &ctx);
    std::optional<End> target1Lost(RunContext &ctx);
    void removeLeftovers();
    // The reason the copy into target 2 must not go ahead: its disk is not mounted, or it would write into a
    // source. Empty when it may.
    QString target2Refusal() const;
    QString sourceInTarget2() const;
    void copyToTarget2(RunContext &ctx);
    void wrapUp(RunContext &ctx);
    Result<> saveLog(const QString &path);

    const RunSettings &m_settings;
    RunView &m_view;
    Services m_services;
    QString m_progdir;
    std::function<void(const Outcome &)> m_beforeShutdown;
    QString m_filesDir;
    QString m_savedLog; // the "Copylog.txt" that the last run saved, empty when it saved none
    bool m_running = false;
};
