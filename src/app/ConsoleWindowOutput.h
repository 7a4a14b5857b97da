// The program runner's output in a console window of its own: one window per started program, shown normally
// or minimised as asked, beside the main window; closing it asks for the program to end.
#pragma once

#include "MyTools/ProgramOutput.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

class ConsoleWindow;

class ConsoleWindowOutput : public ProgramOutput {
public:
    ConsoleWindowOutput();
    ~ConsoleWindowOutput() override;

    // The window to place the console window beside, and its controls that it must never cover.
    void setMainWindow(QWidget *mainWindow, const QList<QWidget *> &keepVisible);

    // Only in a widget application; without one the program writes to standard error.
    bool canShow() const override;
    void open(const QString &program, const QStringList &arguments) override;
    void show(bool minimized) override;
    void appendLine(const QString &line) override;
    bool closeRequested() const override;
    void close() override;

private:
    void place();

    std::unique_ptr<ConsoleWindow> m_window;
    QPointer<QWidget> m_mainWindow;
    QList<QPointer<QWidget>> m_keepVisible;
};
