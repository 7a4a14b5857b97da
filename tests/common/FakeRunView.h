// A window for the backup run without widgets (its controls are FakeRunSettings): what the run does to the
// window is counted and journaled; stop is a plain member that a test sets, also from the hooks. Journal
// entries: "log:<line>", "show", "close", "normalize", "restore", "pump", "wait:<ms>", "message:<text>".
#pragma once

#include "FakeJournal.h"
#include "backup/RunView.h"

#include <functional>

class FakeRunView : public RunView {
public:
    void clearLog() override { log.clear(); }
    void appendLog(const QString &line) override
    {
        log << line;
        journalAdd(journal, QLatin1String("log:") + line);
    }
    void forEachLogLine(const std::function<void(const QString &)> &take) const override
    {
        for (const QString &line : log) {
            take(line);
        }
    }

    void setSubdirList(const QStringList &names) override { subdirs = names; }
    QStringList subdirList() const override { return subdirs; }

    bool stopRequested() const override { return stop; }
    void clearStop() override { stop = false; }

    void showWindow() override { count(shows, "show"); }
    void closeWindow() override { count(closes, "close"); }
    void normalizeTopMosts() override { count(normalizes, "normalize"); }
    void restoreTopMosts() override { count(restores, "restore"); }
    void processMessages() override
    {
        count(pumps, "pump");
        if (onProcessMessages) {
            onProcessMessages();
        }
    }
    void wait(int ms) override
    {
        waits << ms;
        journalAdd(journal, QStringLiteral("wait:%1").arg(ms));
    }
    void showMessageBox(const QString &text) override
    {
        messages << text;
        journalAdd(journal, QLatin1String("message:") + text);
    }
    void beginStep(const QString &step) override { steps << step; }

    QStringList log;
    QStringList subdirs;
    QStringList steps; // as the run named them
    bool stop = false;

    int shows = 0;
    int closes = 0;
    int normalizes = 0;
    int restores = 0;
    int pumps = 0;
    QList<int> waits;
    QStringList messages;
    std::function<void()> onProcessMessages;
    FakeJournal *journal = nullptr;

private:
    void count(int &counter, const char *event)
    {
        ++counter;
        journalAdd(journal, QLatin1String(event));
    }
};
