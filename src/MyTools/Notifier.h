// Tells the user's desktop about a run that nobody watched: a notification that shows for a while and stays
// in the desktop's list. It is sent, not waited on: no answer from the user is expected.
#pragma once

#include "MyTools/Result.h"

#include <QString>

struct Notification {
    QString summary;       // one short line
    QString body;          // plain text; the service's own markup rules are taken care of
    bool critical = false; // a failure, which the desktop keeps until the user has seen it
};

class Notifier {
public:
    enum class Delivery {
        Shown,     // the desktop's notification service took it
        NoDesktop, // there is no session to tell (cron, a server): nothing to report
    };

    virtual ~Notifier() = default;

    // Fails when a session is there but its notification service did not take the notification (none
    // running, an error, no answer within a few seconds). Never waits longer than that.
    virtual Result<Delivery> notify(const Notification &notification) = 0;
};
