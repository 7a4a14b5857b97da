// What the program does around a run, apart from the run itself: it remembers when a settings file last ran
// without failure, says when that is overdue, and tells the desktop when a run that nobody started by hand
// (the auto-start, --run) failed, warned or ended early. The window and --run share it.
#pragma once

#include "MyTools/Notifier.h"
#include "backup/BackupRun.h"

#include <QStringList>
#include <optional>

class Clock;

// A run that ended without failure or warning (exit status 0).
bool succeeded(const BackupRun::Outcome &outcome);

// The profile as the user knows it: the settings file's name without ".ini" ("nacht" for
// ~/.config/sicherung/nacht.ini).
QString profileName(const QString &settingsFile);

// The desktop notification for a run that did not succeed: the profile and how the run ended, and what went
// wrong first. None for a run that succeeded, and none for a run refused because another run of the same
// settings was going: that one tells its own outcome.
std::optional<Notification> notificationFor(const QString &settingsFile, const BackupRun::Outcome &outcome);

class RunRecord {
public:
    // stateFolder: OwnFolders::state (empty: nothing is remembered); clock and notifier may be null (nothing
    // is remembered, nothing is sent).
    RunRecord(const QString &stateFolder, const QString &settingsFile, Clock *clock, Notifier *notifier);

    // The notice when the last run without failure is more than 7 days ago or never was; empty otherwise.
    QString overdueNotice() const;

    // After a run: remembers a success, and tells the desktop about an unattended run that did not succeed.
    // Returns what could not be done, as German lines for the run log or standard error; nothing when there
    // is no desktop session to tell.
    QStringList afterRun(const BackupRun::Outcome &outcome, bool unattended);

private:
    QString m_stateFolder;
    QString m_settingsFile;
    Clock *m_clock;
    Notifier *m_notifier;
};
