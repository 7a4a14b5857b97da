// The program runner's output in a console window of its own: one window per started program, shown normally
// or minimised as asked; closing it asks for the program to end.
#pragma once

#include "MyTools/ProgramOutput.h"

#include <memory>

class ConsoleWindow;

class ConsoleWindowOutput : public ProgramOutput {
public:
    ConsoleWindowOutput();
    ~ConsoleWindowOutput() override;

    // Only in a widget application; without one the program writes to standard error.
    bool canShow() const override;
    void open(const QString &caption) override;
    void show(bool minimized) override;
    void appendLine(const QString &line) override;
    bool closeRequested() const override;
    void close() override;

private:
    std::unique_ptr<ConsoleWindow> m_window;
};
