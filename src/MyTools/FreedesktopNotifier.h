// Desktop notifications through the freedesktop notification service (org.freedesktop.Notifications) on the
// user's session bus.
#pragma once

#include "MyTools/Notifier.h"

#include <QString>
#include <QVariantList>

// The session bus to use: DBUS_SESSION_BUS_ADDRESS when set, else the user bus of systemd in the runtime
// folder ($XDG_RUNTIME_DIR/bus) when that socket exists (busSocketExists tells); empty when there is none.
// Nothing is started to find a bus.
QString sessionBusAddress(const QString &addressVariable, const QString &runtimeDir, bool busSocketExists);

// The arguments of the Notify call for a notification: application "Sicherung", its icon and menu entry
// "sicherung", urgency critical (2) or normal (1), the service's own display time. With markup (the service
// reads the body as markup: capability "body-markup") the body's "&", "<" and ">" are written as entities, so
// that a path shows as it is.
QVariantList notifyArguments(const Notification &notification, bool markup);

class FreedesktopNotifier : public Notifier {
public:
    // timeoutMs bounds each of the two calls (the service's capabilities, then Notify).
    explicit FreedesktopNotifier(int timeoutMs = 3000);

    // Connects to the session bus for this one notification and disconnects again, so that the environment
    // of the moment decides.
    Result<Delivery> notify(const Notification &notification) override;

private:
    int m_timeoutMs;
};
