// What the backup run does to its window: the run log, the hidden subdirectory list, the stop request, the
// window itself and its message boxes. The main window implements it; so does the headless run. The values
// the run reads are apart, in RunSettings.
#pragma once

#include <QString>
#include <QStringList>

class RunView {
public:
    virtual ~RunView() = default;

    // The run log (Memo1).
    virtual void clearLog() = 0;
    virtual void addLog(const QString &line) = 0;
    virtual QStringList logLines() const = 0;

    // The subdirectory list (Memo2).
    virtual void setSubdirList(const QStringList &names) = 0;
    virtual QStringList subdirList() const = 0;

    // The stop request: set by Stop and Esc, cleared by the run at its start.
    virtual bool stopRequested() const = 0;
    virtual void clearStop() = 0;

    // The window and the application.
    virtual void showWindow() = 0;
    virtual void closeWindow() = 0;
    virtual void normalizeTopMosts() = 0;
    virtual void restoreTopMosts() = 0;
    virtual void processMessages() = 0;
    virtual void wait(int ms) = 0;                     // pauses the run, the window stays usable
    virtual void showMessage(const QString &text) = 0; // modal box with one OK button
};
