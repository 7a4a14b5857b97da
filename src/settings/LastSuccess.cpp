/*
 * Keeps, for each settings file, the time its last run ended without failure. The constructor
 * derives a stable record path from the settings file's resolved path. write stores the time in
 * UTC, and read returns the first valid time it finds. overdueNotice turns that time into a
 * warning line.
 */
#include "settings/LastSuccess.h"

#include "MyTools/AtomicFile.h"
#include "MyTools/PathBytes.h"
#include "MyTools/TextFile.h"
#include "settings/OwnFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace {

const QByteArray TimeKey = "OhneFehler=";

// The settings file as one name whatever way it was given: its real path, or the absolute one while it does
// not exist.
QString identity(const QString &settingsFile)
{
    // realpath succeeds only for an existing file, resolving links and relative parts. Otherwise
    // the path is cleaned as it stands. If getcwd fails, here is empty, and "a.ini" becomes
    // "/a.ini".
    char resolved[PATH_MAX];
    if (::realpath(pathToBytes(settingsFile).constData(), resolved) != nullptr)
        return pathFromBytes(resolved);
    if (settingsFile.startsWith(u'/'))
        return QDir::cleanPath(settingsFile);
    char cwd[PATH_MAX];
    const QString here = ::getcwd(cwd, sizeof cwd) != nullptr ? pathFromBytes(cwd) : QString();
    return QDir::cleanPath(here + u'/' + settingsFile);
}

} // namespace

LastSuccess::LastSuccess(const QString &stateFolder, const QString &settingsFile)
    : m_settingsFile(identity(settingsFile))
{
    // Hashing the full resolved path gives two settings files with the same name in different
    // folders different record files.
    const QByteArray hash =
        QCryptographicHash::hash(pathToBytes(m_settingsFile), QCryptographicHash::Sha256).toHex().left(16);
    // The name alone, cut so that the file name stays within every file system's limit.
    const QString name = m_settingsFile.mid(m_settingsFile.lastIndexOf(u'/') + 1).left(100);
    // stateFolder must end in "/", since it is joined without a separator.
    m_path = stateFolder + QStringLiteral("erfolg/") + name + u'-' + QString::fromLatin1(hash);
}

std::optional<QDateTime> LastSuccess::read() const
{
    const Result<QByteArray> content = textfile::readFile(m_path);
    if (!content) {
        return std::nullopt;
    }
    // A line whose time does not parse is skipped rather than ending the search; trimmed() also
    // drops a trailing "\r".
    for (const QByteArray &line : content->split('\n')) {
        if (line.startsWith(TimeKey)) {
            const QDateTime when =
                QDateTime::fromString(QString::fromLatin1(line.mid(TimeKey.size()).trimmed()), Qt::ISODate);
            if (when.isValid()) {
                return when;
            }
        }
    }
    return std::nullopt;
}

Result<> LastSuccess::write(const QDateTime &when) const
{
    // The folder is the record path up to its last "/", i.e. "<state>erfolg".
    if (const Result<> made = makePrivateFolder(m_path.left(m_path.lastIndexOf(u'/'))); !made) {
        return made;
    }
    // The time is stored in UTC, so a change of time zone does not move the recorded moment.
    const QByteArray text = "# Sicherung: die letzte Sicherung ohne Fehler mit dieser Einstellungsdatei\n"
                            "Einstellungen=" +
                            pathToBytes(m_settingsFile) + '\n' + TimeKey +
                            when.toUTC().toString(Qt::ISODate).toLatin1() + '\n';
    return replaceFileAtomically(m_path, text);
}

QString overdueNotice(const QString &name, const std::optional<QDateTime> &last, const QDateTime &now)
{
    if (!last) {
        return QStringLiteral("Mit \"%1\" ist noch keine Sicherung ohne Fehler gelaufen.").arg(name);
    }
    const qint64 seconds = last->secsTo(now);
    // Seven days is 604800 seconds: exactly that is not yet overdue, and a negative difference
    // from a clock set back gives no notice either.
    if (seconds <= qint64(OverdueDays) * 24 * 3600) {
        return {};
    }
    // The day count is rounded down, so 8.9 days reads "vor 8 Tagen".
    return QStringLiteral("Die letzte Sicherung ohne Fehler mit \"%1\" war am %2 Uhr, vor %3 Tagen.")
        .arg(name, last->toLocalTime().toString(QStringLiteral("dd.MM.yyyy 'um' HH:mm")))
        .arg(seconds / (24 * 3600));
}
