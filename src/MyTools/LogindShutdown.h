// Power-off and log-off through systemd-logind on the system bus (the run's ExitWin).
#pragma once

#include "MyTools/Shutdown.h"

#include <QDBusMessage>
#include <QString>

// Builds, without sending it, the logind call that a flag asks for: 2 (reboot) restarts, 1 or 8 (power off)
// powers off, anything else ends the session sessionId ("" is the caller's own). Never interactive; with
// withFlags the power-off and restart calls take the flags form with no flag set, which keeps the root
// inhibitor check off.
QDBusMessage buildShutdownCall(quint16 flag, const QString &sessionId, bool withFlags);

class LogindShutdown : public Shutdown {
public:
    // Sends the call for flag (the session from XDG_SESSION_ID, else the caller's). The flags form is tried
    // first; a logind without it gets the plain form. Succeeds when logind answered without an error; the
    // failure's reason is logind's error message.
    Result<> ExitWin(quint16 flag) override;
};
