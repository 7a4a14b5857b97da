/*
 * Opens an address by starting xdg-open and watching its exit status without blocking. openUrl
 * spawns it with null input. A timer owned by this object then polls tryReap every 200 ms. When a
 * status arrives, the timer deletes itself and failureReason turns the status into a German
 * reason. failed is called only when that reason is non-empty, so status 0 stays silent.
 */
#include "UrlOpener.h"

#include "MyTools/Subprocess.h"

#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <cerrno>

namespace {

// How often a running xdg-open is asked whether it has ended.
constexpr int kPollMs = 200;

} // namespace

QString DesktopUrlOpener::failureReason(int status)
{
    switch (status) {
    case 0:
        return {};
    case 2:
        return QStringLiteral("die Datei wurde nicht gefunden");
    case 3:
        return QStringLiteral("für diese Art Datei ist kein Programm eingerichtet");
    case 127:
        return QStringLiteral("das Programm xdg-open konnte nicht gestartet werden");
    default:
        return QStringLiteral("xdg-open meldet einen Fehler (Status %1)").arg(status);
    }
}

void DesktopUrlOpener::openUrl(const QUrl &url, Failed failed)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        failed(QStringLiteral("es ist kein Programm zum Öffnen (xdg-open) installiert"));
        return;
    }
    subprocess::StartOptions start;
    start.program = opener;
    start.arguments = {url.toString(QUrl::FullyEncoded)};
    start.nullInput = true;
    const pid_t pid = subprocess::spawn(start);
    // A failed spawn reports the same text as status 127.
    if (pid < 0) {
        failed(failureReason(127));
        return;
    }
    // Polled rather than owned by a QProcess, which would kill a viewer still in the foreground when it
    // goes.
    auto *poll = new QTimer(this);
    poll->setInterval(kPollMs);
    // failed is captured by value, so it outlives this call. The timer's owner keeps the
    // connection alive until the process is reaped.
    connect(poll, &QTimer::timeout, this, [poll, pid, failed] {
        const std::optional<int> status = subprocess::tryReap(pid);
        if (!status)
            return;
        poll->deleteLater();
        if (const QString reason = failureReason(*status); !reason.isEmpty())
            failed(reason);
    });
    poll->start();
}
