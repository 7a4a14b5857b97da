/*
 * buildShutdownCall turns a flag into a logind Manager call: Reboot, PowerOff or TerminateSession.
 * ExitWin sends the call on the system bus, first in the flags form, then in the plain form if
 * logind does not know the method. Any answer other than a normal reply becomes a failure that
 * carries logind's message.
 */
#include "MyTools/LogindShutdown.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QVariantList>

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

constexpr quint16 kShutdown = 1; // EWX_SHUTDOWN
constexpr quint16 kReboot = 2;   // EWX_REBOOT
constexpr quint16 kPowerOff = 8; // EWX_POWEROFF

// A call that answers within this time was accepted or refused; logind answers at once in both cases.
constexpr int kTimeoutMs = 25000;

} // namespace

QDBusMessage buildShutdownCall(quint16 flag, const QString &sessionId, bool withFlags)
{
    QString method;
    // The restart bit is tested first, so a flag holding both 2 and 8 (10) restarts.
    if (flag & kReboot) {
        method = QStringLiteral("Reboot");
    } else if (flag & (kShutdown | kPowerOff)) {
        method = QStringLiteral("PowerOff");
    } else {
        // Ending the session takes only the session id; the withFlags choice does not change this
        // call.
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("TerminateSession"));
        // No authorization prompt: a call that needs one is refused with an error instead of
        // waiting for the user.
        call.setInteractiveAuthorizationAllowed(false);
        call << sessionId;
        return call;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, kManager, withFlags ? method + QStringLiteral("WithFlags") : method);
    call.setInteractiveAuthorizationAllowed(false);
    if (withFlags) {
        // The flags form's 64-bit flags argument, all bits clear.
        call << QVariant::fromValue<quint64>(0);
    } else {
        // The plain form's interactive argument, false to match the no-prompt setting.
        call << false;
    }
    return call;
}

Result<> LogindShutdown::ExitWin(quint16 flag)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // Without a bus connection no call is attempted.
    if (!bus.isConnected()) {
        return Failure{QStringLiteral("Keine Verbindung zum Systembus.")};
    }
    // Empty when the variable is not set.
    const QString session = qEnvironmentVariable("XDG_SESSION_ID");
    QDBusMessage reply = bus.call(buildShutdownCall(flag, session, true), QDBus::Block, kTimeoutMs);
    // Only an unknown method is retried in the plain form; any other error is reported as it is.
    if (reply.type() == QDBusMessage::ErrorMessage &&
        reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")) {
        reply = bus.call(buildShutdownCall(flag, session, false), QDBus::Block, kTimeoutMs);
    }
    // An error reply, including one for no answer within kTimeoutMs, becomes the failure.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return Failure{QStringLiteral("logind lehnt ab: ") + reply.errorMessage()};
    }
    return {};
}
