// The help window: the built-in help text, "Help.txt", the last copy log and the program's documentation.
#pragma once

#include "settings/OwnFolders.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

class HelpMemo;
class MessageBoxes;
class QKeyEvent;
class QPushButton;
class UrlOpener;

class THelp_Form : public QWidget {
    Q_OBJECT

public:
    // Builds the hidden window. "Help.txt" and "RoboCopy.dat" are in folders.files, the manual is found from
    // folders.programs; messages shows the file errors and must outlive the window; urlOpener opens the
    // manual (null: the desktop's opener).
    THelp_Form(const OwnFolders &folders, MessageBoxes *messages, QWidget *parent = nullptr,
               UrlOpener *urlOpener = nullptr);
    ~THelp_Form() override;

    // The window to centre on when shown; without one the parent, without that the screen.
    void setMainWindow(QWidget *window) { m_mainWindow = window; }

    // The manual that "Webseite" opens: README.md beside the program, else the installed documentation's
    // README.md; empty when neither is a file.
    static QString manualFile(const QString &progdir);

    HelpMemo *Memo1 = nullptr;
    QPushButton *Button2 = nullptr;    // "LogFile anz."
    QPushButton *Web_Button = nullptr; // "Webseite"
    QPushButton *Button1 = nullptr;    // "Close"

    // Handlers. A file that cannot be read or written is reported in an error box naming it, and the rest of
    // the handler is skipped.
    void FormShow();        // shows "Help.txt" when it exists
    void Button2Click();    // writes a missing "Help.txt" from the memo, then shows "RoboCopy.dat" if present
    void Web_ButtonClick(); // opens the manual; an error box when there is none or no program shows it
    void Button1Click();    // hides the window
    // Esc hides the window; returns whether the key was taken.
    bool FormKeyPress(const QKeyEvent *event);

    // Going from hidden to shown centres the window and runs FormShow before it appears.
    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
    QPushButton *addButton(const QString &caption, int top);
    void centreOnMainWindow();
    void showLines(const QStringList &lines, bool log = false);
    bool loadFile(const QString &name, bool log = false);

    QString m_progdir; // the program's folder, with a trailing "/"
    QString m_files;   // the folder of "Help.txt" and "RoboCopy.dat", with a trailing "/"
    MessageBoxes *m_messages;
    std::unique_ptr<UrlOpener> m_ownOpener;
    UrlOpener *m_urlOpener;
    QPointer<QWidget> m_mainWindow;
    QStringList m_lines; // what Memo1 shows, line by line
};

// The one help window of the program (Help_Form), set while it exists.
extern THelp_Form *Help_Form;
