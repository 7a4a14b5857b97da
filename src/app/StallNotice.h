// What the user learns of a companion program that has stalled (a disk or share that stopped answering): a
// line in the run log when it stalls and when it works again, and for a run that nobody started by hand a
// desktop notification as well (and another when it goes on), since nobody watches its log and the run may
// wait without end. The run goes on waiting: a first backup onto a slow disk may legitimately take many
// hours.
#pragma once

#include "MyTools/StallListener.h"

#include <functional>

class Notifier;

class StallNotice : public StallListener {
public:
    using Log = std::function<void(const QString &line)>;

    // settingsFile names the profile in the notification.
    explicit StallNotice(const QString &settingsFile);

    void setLog(Log log) { m_log = std::move(log); }
    void setNotifier(Notifier *notifier) { m_notifier = notifier; }
    // Whether the run now going was started by nobody (auto-start, --run): only then is the desktop told.
    void setUnattended(bool unattended) { m_unattended = unattended; }

    void stalled(const QString &program, qint64 silentSeconds) override;
    void resumed(const QString &program, qint64 silentSeconds) override;

    static QString stalledText(const QString &program, qint64 silentSeconds);
    static QString resumedText(const QString &program, qint64 silentSeconds);

private:
    void log(const QString &line) const;
    // For an unattended run: summary ("%1" the profile) and body to the desktop; whether it took them.
    bool notify(const QString &summary, const QString &body) const;

    QString m_settingsFile;
    Log m_log;
    Notifier *m_notifier = nullptr;
    bool m_unattended = false;
    bool m_toldDesktop = false; // of the stall now going on
};
