// A notifier that only records what it was asked to show: it never reaches a desktop.
#pragma once

#include "MyTools/Notifier.h"

#include <QList>

class FakeNotifier : public Notifier {
public:
    Result<Delivery> notify(const Notification &notification) override
    {
        sent << notification;
        if (!failure.isEmpty()) {
            return Failure{failure};
        }
        return delivery;
    }

    QList<Notification> sent;
    Delivery delivery = Delivery::Shown;
    QString failure; // not empty: the service did not take it, for this reason
};
