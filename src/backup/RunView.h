// What the backup run reads from its window and does to it: the controls (read at each use), the run log,
// the hidden subdirectory list and the window itself. The main window implements it; so does the headless
// run.
#pragma once

#include "backup/Action.h"

#include <QString>
#include <QStringList>

class RunView {
public:
    virtual ~RunView() = default;

    // The controls. saveDirectory(n) for n in 1..4.
    virtual QString saveDirectory(int n) const = 0;
    virtual QString targetDirectory1() const = 0;
    virtual QString targetDirectory2() const = 0;
    virtual Action action() const = 0;
    virtual QString zipName() const = 0;
    virtual bool insertZip() const = 0;
    virtual int delOlder() const = 0;
    virtual bool zipJeSubdir() const = 0;
    virtual bool notExistDel() const = 0;
    virtual bool subDirs() const = 0;
    virtual bool notOlder() const = 0;
    virtual bool autoHide() const = 0;
    virtual bool autoFin() const = 0;
    virtual bool shutDown() const = 0;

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
