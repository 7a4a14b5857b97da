// The run's view when there is no window (sicherung --run): run-log lines go to standard output as they are
// added, and what the window would show in a box goes to standard error (and counts as "OK" pressed).
// Progress is shown only on a terminal, on a line of its own.
#pragma once

#include "backup/RunView.h"

#include <cstdio>

class RunProgress;
class TerminalProgress;

class HeadlessView : public RunView {
public:
    HeadlessView(std::FILE *out, std::FILE *err);

    // Shows the steps' progress on a terminal line (null, null: nothing extra is written); log lines are
    // then written with that line out of the way.
    void setProgress(RunProgress *progress, TerminalProgress *terminal);

    void clearLog() override { m_log.clear(); }
    void appendLog(const QString &line) override;
    QStringList logLines() const override { return m_log; }
    void setSubdirList(const QStringList &names) override { m_subdirs = names; }
    QStringList subdirList() const override { return m_subdirs; }
    bool stopRequested() const override { return false; }
    void clearStop() override {}

    // No window: showing and closing it have nothing to act on; the program ends after the run anyway.
    void showWindow() override {}
    void closeWindow() override {}
    void normalizeTopMosts() override {}
    void restoreTopMosts() override {}
    void processMessages() override;
    void wait(int ms) override;
    void showMessageBox(const QString &text) override;
    void beginStep(const QString &step) override;

private:
    std::FILE *m_out;
    std::FILE *m_err;
    QStringList m_log;
    QStringList m_subdirs;
    RunProgress *m_progress = nullptr;
    TerminalProgress *m_terminal = nullptr;
};
