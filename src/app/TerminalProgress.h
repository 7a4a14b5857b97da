// A one-line progress display on a terminal (sicherung --run): the line is redrawn in place, cut to the
// terminal's width, and moved out of the way whenever other output is written, so that the run log and the
// programs' output keep lines of their own.
#pragma once

#include "MyTools/ProgramOutput.h"

#include <QString>
#include <cstdio>

class TerminalProgress {
public:
    explicit TerminalProgress(std::FILE *terminal) : m_terminal(terminal) {}
    ~TerminalProgress() { show(QString()); }
    TerminalProgress(const TerminalProgress &) = delete;
    TerminalProgress &operator=(const TerminalProgress &) = delete;

    // Replaces the progress line; an empty text clears it.
    void show(const QString &text);
    // Writes line and a line end to stream (which may be the terminal itself) with the progress line out of
    // the way, then draws it again.
    void printAbove(std::FILE *stream, const QString &line);

private:
    void clear();
    void draw();
    int width() const;

    std::FILE *m_terminal;
    QString m_text;
    bool m_drawn = false;
};

// A started program's output lines written above the progress line, instead of straight to the terminal
// where they would run into it.
class TerminalProgramOutput : public ProgramOutput {
public:
    TerminalProgramOutput(TerminalProgress &progress, std::FILE *stream)
        : m_progress(progress), m_stream(stream)
    {
    }

    bool canShow() const override { return true; }
    void open(const QString &, const QStringList &) override {}
    void show(bool) override {}
    void appendLine(const QString &line) override { m_progress.printAbove(m_stream, line); }
    bool closeRequested() const override { return false; }
    void close() override {}

private:
    TerminalProgress &m_progress;
    std::FILE *m_stream;
};
