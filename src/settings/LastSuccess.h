// When the last run of a settings file ended without failure or warning: one small file per settings file in
// the user's state folder, so that a profile whose backups keep failing gets noticed.
#pragma once

#include "MyTools/Result.h"

#include <QDateTime>
#include <QString>
#include <optional>

class LastSuccess {
public:
    // stateFolder with its trailing "/" (OwnFolders::state); settingsFile as the program uses it. A file
    // reached through a link, or named relatively, is the same settings file as its real path.
    LastSuccess(const QString &stateFolder, const QString &settingsFile);

    // "<state>erfolg/<name of the settings file>-<16 hex digits of its path's hash>".
    QString path() const { return m_path; }

    // The time recorded; none when nothing is (no file, or one without a readable time).
    std::optional<QDateTime> read() const;

    // Records when, replacing the file atomically; makes the folder (mode 0700) where missing.
    Result<> write(const QDateTime &when) const;

private:
    QString m_settingsFile;
    QString m_path;
};

// Backups of a settings file count as overdue after this many days without a run that ended without failure.
inline constexpr int OverdueDays = 7;

// The line that says so when the last run without failure of the settings file named name (its file name) is
// more than OverdueDays before now, or never was; empty otherwise (also for a time after now, from a clock
// that was set back).
QString overdueNotice(const QString &name, const std::optional<QDateTime> &last, const QDateTime &now);
