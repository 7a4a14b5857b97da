// The small window that shows a started program's output, in place of the console window that the command
// processor would get on Windows. Closing it asks for the program to end.
#pragma once

#include <QWidget>

class QPlainTextEdit;

class ConsoleWindow : public QWidget {
    Q_OBJECT

public:
    explicit ConsoleWindow(const QString &caption, QWidget *parent = nullptr);

    // Adds one output line at the end of the view.
    void appendLine(const QString &line);
    QStringList lines() const;
    // True once the user has closed the window.
    bool closeRequested() const { return m_closeRequested; }

signals:
    void closedByUser();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QPlainTextEdit *m_text = nullptr;
    bool m_closeRequested = false;
};
