// The help window: the built-in help text, "Help.txt", the last copy log and the program's documentation.
#pragma once

#include <QWidget>

class MessageBoxes;

class THelp_Form : public QWidget {
    Q_OBJECT

public:
    THelp_Form(const QString &progdir, MessageBoxes *messages, QWidget *parent = nullptr);
};

// The one help window of the program (Help_Form), set while it exists.
extern THelp_Form *Help_Form;
