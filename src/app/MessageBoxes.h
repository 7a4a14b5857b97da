// The modal boxes that the window shows, behind one seam so that tests read them instead of waiting for a
// person.
#pragma once

#include <QString>

class QWidget;

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;

    // A modal box with the text and one OK button; returns when it has been closed.
    virtual void showMessage(QWidget *parent, const QString &text) = 0;
    // A modal error box (a file that cannot be written, a tool that cannot be created ...) with one OK
    // button.
    virtual void showError(QWidget *parent, const QString &text) = 0;
};

// Real Qt message boxes.
class QtMessageBoxes : public MessageBoxes {
public:
    void showMessage(QWidget *parent, const QString &text) override;
    void showError(QWidget *parent, const QString &text) override;
};
