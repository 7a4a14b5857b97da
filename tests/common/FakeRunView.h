// A window for the backup run without widgets: the controls are plain members that a test sets (and may
// change from the hooks while the run pumps events); what the run does to the window is counted and
// journaled. Journal entries: "log:<line>", "show", "close", "normalize", "restore", "pump", "wait:<ms>",
// "message:<text>".
#pragma once

#include "FakeJournal.h"
#include "backup/RunView.h"

#include <array>
#include <functional>

class FakeRunView : public RunView {
public:
    QString saveDirectory(int n) const override { return n >= 1 && n <= 4 ? save.at(n - 1) : QString(); }
    QString targetDirectory1() const override { return target1; }
    QString targetDirectory2() const override { return target2; }
    Action action() const override { return toAction(aktion); }
    QString zipName() const override { return zipNameText; }
    bool insertZip() const override { return insert; }
    int delOlder() const override { return delOlderDays; }
    bool zipJeSubdir() const override { return jeSubdir; }
    bool notExistDel() const override { return existDel; }
    bool subDirs() const override { return withSubDirs; }
    bool notOlder() const override { return onlyNewer; }
    bool autoHide() const override { return hide; }
    bool autoFin() const override { return autoExit; }
    bool shutDown() const override { return autoSDown; }

    void clearLog() override { log.clear(); }
    void addLog(const QString &line) override
    {
        log << line;
        journalAdd(journal, QLatin1String("log:") + line);
    }
    QStringList logLines() const override { return log; }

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
    void showMessage(const QString &text) override
    {
        messages << text;
        journalAdd(journal, QLatin1String("message:") + text);
    }

    // Controls, with the designed values where the window has them.
    std::array<QString, 4> save;
    QString target1;
    QString target2;
    int aktion = 0;
    QString zipNameText = QStringLiteral("Backup");
    bool insert = false;
    int delOlderDays = 0;
    bool jeSubdir = false;
    bool existDel = false;
    bool withSubDirs = true;
    bool onlyNewer = false;
    bool hide = false;
    bool autoExit = false;
    bool autoSDown = false;

    QStringList log;
    QStringList subdirs;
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
