/*
 * Decides from a run's outcome whether it succeeded and what the desktop is told, and wraps the
 * remembered time of the last success for one settings file. afterRun first records a success
 * through LastSuccess. It then builds the notification and sends it only for unattended runs,
 * collecting each step that could not be done as a German line. overdueNotice reads the same
 * record against the clock's current time.
 */
#include "RunRecord.h"

#include "MyTools/Clock.h"
#include "MyTools/PathBytes.h"
#include "settings/LastSuccess.h"

namespace {

QString fileNameOf(const QString &path)
{
    // With no '/', lastIndexOf gives -1 and the whole path is kept.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

bool succeeded(const BackupRun::Outcome &outcome)
{
    return outcome.end == BackupRun::End::Normal && !outcome.failed && !outcome.warned;
}

QString profileName(const QString &settingsFile)
{
    QString name = fileNameOf(settingsFile);
    // Only a name longer than ".ini" is cut, so a file named just ".ini" keeps its name instead of
    // becoming empty.
    if (name.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive) && name.size() > 4) {
        name.chop(4);
    }
    return name;
}

std::optional<Notification> notificationFor(const QString &settingsFile, const BackupRun::Outcome &outcome)
{
    if (succeeded(outcome) || outcome.end == BackupRun::End::Refused) {
        return std::nullopt;
    }
    // The desktop shows text: a byte that is not UTF-8 is written out as in the run log.
    const QString profile = shownText(profileName(settingsFile));
    Notification notification;
    notification.body = shownText(outcome.problem);
    notification.critical = true;
    // Order matters: an early end is reported as such even when a step also failed, and a failure
    // outranks a warning, which alone is not marked critical.
    if (outcome.end != BackupRun::End::Normal) {
        notification.summary = QStringLiteral("Sicherung \"%1\" vorzeitig beendet").arg(profile);
    } else if (outcome.failed) {
        notification.summary = QStringLiteral("Sicherung \"%1\" fehlgeschlagen").arg(profile);
    } else {
        notification.summary = QStringLiteral("Sicherung \"%1\" mit Warnung beendet").arg(profile);
        notification.critical = false;
    }
    return notification;
}

RunRecord::RunRecord(const QString &stateFolder, const QString &settingsFile, Clock *clock,
                     Notifier *notifier)
    : m_stateFolder(stateFolder), m_settingsFile(settingsFile), m_clock(clock), m_notifier(notifier)
{
}

QString RunRecord::overdueNotice() const
{
    // Without a state folder or a clock there is nothing to compare, so no notice is given.
    if (m_stateFolder.isEmpty() || !m_clock) {
        return {};
    }
    return ::overdueNotice(fileNameOf(m_settingsFile), LastSuccess(m_stateFolder, m_settingsFile).read(),
                           m_clock->now());
}

QStringList RunRecord::afterRun(const BackupRun::Outcome &outcome, bool unattended)
{
    QStringList undone;
    if (succeeded(outcome) && !m_stateFolder.isEmpty() && m_clock) {
        const LastSuccess record(m_stateFolder, m_settingsFile);
        if (const Result<> written = record.write(m_clock->now()); !written) {
            undone << QStringLiteral("Der Zeitpunkt dieser Sicherung kann nicht gespeichert werden (%1): %2")
                          .arg(record.path(), written.reason());
        }
    }
    const std::optional<Notification> notification = notificationFor(m_settingsFile, outcome);
    if (unattended && notification && m_notifier) {
        if (const Result<Notifier::Delivery> sent = m_notifier->notify(*notification); !sent) {
            undone << QStringLiteral("Keine Benachrichtigung auf dem Desktop: ") + sent.reason();
        }
    }
    return undone;
}
