// Hands an address to the desktop (browser, viewer), behind a seam so that tests record it instead.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QUrl;

class UrlOpener {
public:
    // Receives the German reason why the desktop could not open the address.
    using Failed = std::function<void(const QString &reason)>;

    virtual ~UrlOpener() = default;

    // Asks the desktop to open the address and returns without waiting for the viewer. When the desktop
    // cannot open it, failed is called on the GUI thread, at once or once the desktop's opener has given
    // up; never when the viewer came up.
    virtual void openUrl(const QUrl &url, Failed failed) = 0;
};

// The desktop's own opener, xdg-open: its status tells whether a program for the address was found. A
// viewer that xdg-open keeps in the foreground goes on running when this object or the program goes.
class DesktopUrlOpener : public QObject, public UrlOpener {
public:
    void openUrl(const QUrl &url, Failed failed) override;

    // The reason for an exit status of xdg-open; empty for success.
    static QString failureReason(int status);
};
