/*
 * Turns stall and resume reports into German log lines and, for unattended runs with a notifier,
 * into desktop notifications titled with the profile name. A resume goes to the desktop only when
 * the matching stall notification was actually shown, so the desktop never gets a resume without
 * its stall.
 */
#include "StallNotice.h"

#include "MyTools/Notifier.h"
#include "MyTools/PathBytes.h"
#include "RunRecord.h"

namespace {

// Minutes; seconds only for a limit below a minute (SICHERUNG_STALL_MINUTES).
QString durationText(qint64 seconds)
{
    // Below a minute the text is in seconds; otherwise it is whole minutes rounded down, so 150 s
    // reads "2 Minuten".
    if (seconds < 60) {
        return seconds == 1 ? QStringLiteral("1 Sekunde") : QStringLiteral("%1 Sekunden").arg(seconds);
    }
    const qint64 minutes = seconds / 60;
    return minutes == 1 ? QStringLiteral("1 Minute") : QStringLiteral("%1 Minuten").arg(minutes);
}

} // namespace

StallNotice::StallNotice(const QString &settingsFile) : m_settingsFile(settingsFile) {}

QString StallNotice::stalledText(const QString &program, qint64 silentSeconds)
{
    return QStringLiteral(
               "%1 kommt seit %2 nicht voran: ein Laufwerk oder eine Netzwerkfreigabe antwortet "
               "wohl nicht. Die Sicherung wartet weiter; prüfen Sie die Verbindung zu den Quell- und "
               "Zielordnern.")
        .arg(program, durationText(silentSeconds));
}

QString StallNotice::resumedText(const QString &program, qint64 silentSeconds)
{
    return QStringLiteral("%1 kommt wieder voran (nach %2 ohne Fortschritt).")
        .arg(program, durationText(silentSeconds));
}

void StallNotice::log(const QString &line) const
{
    if (m_log) {
        m_log(line);
    }
}

void StallNotice::stalled(const QString &program, qint64 silentSeconds)
{
    const QString line = stalledText(program, silentSeconds);
    log(line);
    // A later stall overwrites the flag, so a resume follows only the delivery of the most recent
    // stall.
    m_toldDesktop = notify(QStringLiteral("Sicherung \"%1\" hängt"), line);
}

void StallNotice::resumed(const QString &program, qint64 silentSeconds)
{
    const QString line = resumedText(program, silentSeconds);
    log(line);
    if (m_toldDesktop) {
        notify(QStringLiteral("Sicherung \"%1\" kommt wieder voran"), line);
        m_toldDesktop = false;
    }
}

bool StallNotice::notify(const QString &summary, const QString &body) const
{
    if (!m_unattended || m_notifier == nullptr) {
        return false;
    }
    Notification notification;
    notification.summary = summary.arg(shownText(profileName(m_settingsFile)));
    notification.body = body;
    const Result<Notifier::Delivery> sent = m_notifier->notify(notification);
    if (!sent) {
        // A failed delivery is only logged; the run goes on.
        log(QStringLiteral("Keine Benachrichtigung auf dem Desktop: ") + sent.reason());
        return false;
    }
    // A delivery other than Shown counts as not told, so no resume notification follows it.
    return *sent == Notifier::Delivery::Shown;
}
