// The run's view when there is no window (sicherung --run): run-log lines go to standard output as they are
// added, and what the window would show in a box goes to standard error (and counts as "OK" pressed).
// Progress is shown only on a terminal, on a line of its own. The log itself waits in a temporary file
// (MyTools/LogSpool) for Copylog.txt, so that a long one costs no memory.
#pragma once

#include "MyTools/LogSpool.h"
#include "backup/RunView.h"

#include <QElapsedTimer>
#include <QStringEncoder>
#include <QTimer>
#include <cstdio>
#include <string>

class RunProgress;
class TerminalProgress;

class HeadlessView : public RunView {
public:
    HeadlessView(std::FILE *out, std::FILE *err);
    ~HeadlessView() override;

    // Shows the steps' progress on a terminal line (null, null: nothing extra is written); log lines are
    // then written with that line out of the way.
    void setProgress(RunProgress *progress, TerminalProgress *terminal);

    void clearLog() override
    {
        m_log.clear();
        m_lastLine.clear();
    }
    void appendLog(const QString &line) override;
    void forEachLogLine(const std::function<void(const QString &)> &take) const override
    {
        m_log.forEach(take);
    }
    void forEachLogLineUtf8(const std::function<void(QByteArrayView)> &take) const override
    {
        m_log.forEachUtf8(take);
    }
    QString lastLogLine() const override { return m_lastLine; }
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
    void writePending();
    void flushOutput();

    std::FILE *m_out;
    std::FILE *m_err;
    LogSpool m_log;
    QString m_lastLine; // kept apart: the spool is read only for Copylog.txt
    QStringList m_subdirs;
    RunProgress *m_progress = nullptr;
    TerminalProgress *m_terminal = nullptr;
    QElapsedTimer m_sinceFlush;
    unsigned m_linesSinceCheck = 0;
    QTimer m_flushTimer;
    bool m_outIsTerminal = false;
    std::string m_pending; // lines not yet handed to the stream (none on a terminal)
    // A log line holds no lone surrogate (shownText), so each is encoded on its own as toUtf8 would.
    QStringEncoder m_utf8{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
};
