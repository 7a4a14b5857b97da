/*
 * Sends one desktop notification over D-Bus. notify takes the session bus address from the
 * environment through sessionBusAddress and opens a connection named kConnection. It asks
 * GetCapabilities whether the body is read as markup, then calls Notify with the arguments from
 * notifyArguments. call waits at most m_timeoutMs for each answer and turns an error into a Result
 * with a German reason. The named connection is dropped after each notification, so the next one
 * connects afresh.
 */
#include "MyTools/FreedesktopNotifier.h"

#include "MyTools/PathBytes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#include <unistd.h>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kConnection = QStringLiteral("sicherung-notifications");

QString withoutMarkup(QString text)
{
    // "&" is replaced first, so the entities added after it are not escaped again: "a<b" becomes
    // "a&lt;b", not "a&amp;lt;b".
    return text.replace(u'&', QLatin1String("&amp;"))
        .replace(u'<', QLatin1String("&lt;"))
        .replace(u'>', QLatin1String("&gt;"));
}

// The answer of one call, or why there is none.
Result<QDBusMessage> call(QDBusConnection &bus, const QString &method, const QVariantList &arguments,
                          int timeoutMs)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message.setArguments(arguments);
    // QDBus::Block waits for the reply without running the event loop.
    const QDBusMessage reply = bus.call(message, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return reply;
    }
    // The two usual cases in German; anything else in the service's own words.
    const QString error = reply.errorName();
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")) {
        return Failure{QStringLiteral("Auf dem Sitzungsbus läuft kein Benachrichtigungsdienst.")};
    }
    // NoReply and Timeout both mean that no answer came within the time.
    if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        error == QLatin1String("org.freedesktop.DBus.Error.Timeout")) {
        return Failure{QStringLiteral("Der Benachrichtigungsdienst antwortet nicht.")};
    }
    return Failure{QStringLiteral("Der Benachrichtigungsdienst meldet einen Fehler: ") +
                   reply.errorMessage()};
}

} // namespace

QString sessionBusAddress(const QString &addressVariable, const QString &runtimeDir, bool busSocketExists)
{
    if (!addressVariable.isEmpty()) {
        // A set variable wins, even when the runtime folder's socket exists.
        return addressVariable;
    }
    if (!runtimeDir.isEmpty() && busSocketExists) {
        // A runtimeDir "/run/u" gives "unix:path=/run/u/bus".
        return QStringLiteral("unix:path=") + runtimeDir + QStringLiteral("/bus");
    }
    return {};
}

QVariantList notifyArguments(const Notification &notification, bool markup)
{
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("sicherung"));
    // The urgency hint is a byte, hence uchar.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(notification.critical ? 2 : 1));
    // In Notify's order: application name, replaces-id 0 for a new notification, icon, summary,
    // body, no actions, hints, and -1 for the service's own display time.
    return {QStringLiteral("Sicherung"),
            QVariant::fromValue<uint>(0),
            QStringLiteral("sicherung"),
            notification.summary,
            markup ? withoutMarkup(notification.body) : notification.body,
            QStringList(),
            hints,
            QVariant::fromValue<int>(-1)};
}

FreedesktopNotifier::FreedesktopNotifier(int timeoutMs) : m_timeoutMs(timeoutMs) {}

Result<Notifier::Delivery> FreedesktopNotifier::notify(const Notification &notification)
{
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    // F_OK asks only whether the socket exists, not whether it answers.
    const bool busSocket = !runtimeDir.isEmpty() && ::access((runtimeDir + "/bus").constData(), F_OK) == 0;
    const QString address = sessionBusAddress(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                              pathFromBytes(runtimeDir), busSocket);
    if (address.isEmpty()) {
        return Delivery::NoDesktop;
    }
    // Stays Shown unless one of the steps below fails.
    Result<Delivery> delivered = Delivery::Shown;
    {
        // The inner block ends this QDBusConnection object before the named connection is dropped.
        QDBusConnection bus = QDBusConnection::connectToBus(address, kConnection);
        if (!bus.isConnected()) {
            // An address left behind by a session that has ended: there is no one to tell either.
            delivered = Delivery::NoDesktop;
        } else if (const Result<QDBusMessage> capabilities =
                       call(bus, QStringLiteral("GetCapabilities"), {}, m_timeoutMs);
                   !capabilities) {
            delivered = Failure{capabilities.reason()};
        } else {
            // The capabilities come as a string list in the reply's first argument.
            const bool markup =
                capabilities->arguments().value(0).toStringList().contains(QStringLiteral("body-markup"));
            const Result<QDBusMessage> shown =
                call(bus, QStringLiteral("Notify"), notifyArguments(notification, markup), m_timeoutMs);
            if (!shown) {
                delivered = Failure{shown.reason()};
            }
        }
    }
    // Called on every path, including a failed connect, so the name is free for the next
    // notification.
    QDBusConnection::disconnectFromBus(kConnection);
    return delivered;
}
