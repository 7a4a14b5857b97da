// Where the program runner puts a started program's output: in place of the console window that the command
// processor gets on Windows. The GUI gives the runner one that shows a window
// (src/app/ConsoleWindowOutput.h); a runner without one lets the program write to standard error.
#pragma once

#include <QString>
#include <QStringList>

class ProgramOutput {
public:
    virtual ~ProgramOutput() = default;

    // Asked before each start. False when the output cannot be shown now (no widget application): the program
    // then writes to this process's standard error and none of the calls below is made.
    virtual bool canShow() const = 0;
    // A program has started: its path and its arguments, as split from the parameter text. One program at a
    // time.
    virtual void open(const QString &program, const QStringList &arguments) = 0;
    // Called at each pass of the wait, after events were pumped: shows the output (minimised when asked)
    // unless the user has closed it.
    virtual void show(bool minimized) = 0;
    // One output line, without its line end.
    virtual void appendLine(const QString &line) = 0;
    // True once the user has asked for the program to end (closed its window).
    virtual bool closeRequested() const = 0;
    // The wait is over (the program has ended, or the application quits): the output goes away.
    virtual void close() = 0;
};
