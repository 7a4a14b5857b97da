// The small window that shows a started program's output, in place of the console window that the command
// processor would get on Windows. Closing it asks for the program to end.
#pragma once

#include <QWidget>

class QPlainTextEdit;

class ConsoleWindow : public QWidget {
    Q_OBJECT

public:
    // Columns that the window shows without scrolling: the copier's widest log line (its summary table) and
    // some room.
    static constexpr int Columns = 100;
    static constexpr int Rows = 24;

    explicit ConsoleWindow(const QString &caption, QWidget *parent = nullptr);

    // Adds one output line at the end of the view.
    void appendLine(const QString &line);
    QStringList lines() const;
    // True once the user has closed the window.
    bool closeRequested() const { return m_closeRequested; }

    // A short caption: the program's name and its first argument (for the copier, the source). A command
    // processor's "/c PROGRAM ARGS" names PROGRAM and its first argument.
    static QString captionFor(const QString &program, const QStringList &arguments);

    // Where a window of outer size `size` goes on `screen`: beside `mainWindow` (right, else left), else
    // below or above it; where none of these fits, in a corner of the screen that leaves `keepVisible` (the
    // main window's buttons) uncovered, made shorter if need be.
    static QRect placement(const QRect &screen, const QRect &mainWindow, const QRect &keepVisible,
                           const QSize &size);

signals:
    void closedByUser();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QPlainTextEdit *m_text = nullptr;
    bool m_closeRequested = false;
};
