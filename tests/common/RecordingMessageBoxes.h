// Message boxes for tests: every box is recorded and "OK" is pressed at once.
#pragma once

#include "app/MessageBoxes.h"

#include <QStringList>
#include <functional>

class RecordingMessageBoxes : public MessageBoxes {
public:
    void showMessage(QWidget *, const QString &text) override
    {
        if (onMessage)
            onMessage();
        messages << text;
    }
    void showError(QWidget *, const QString &text) override { errors << text; }

    QStringList messages;
    QStringList errors;
    std::function<void()> onMessage; // called as a box would open
};
