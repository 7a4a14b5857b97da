// Hands an address to the desktop (browser, viewer), behind a seam so that tests record it instead.
#pragma once

class QUrl;

class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // Asks the desktop to open the address; false when it refused. Returns without waiting for the viewer.
    virtual bool openUrl(const QUrl &url) = 0;
};

// The desktop's own opener (xdg-open and kin through Qt).
class DesktopUrlOpener : public UrlOpener {
public:
    bool openUrl(const QUrl &url) override;
};
