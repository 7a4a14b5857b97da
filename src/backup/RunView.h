// What the backup run does to its window: the run log, the hidden subdirectory list, the stop request, the
// window itself and its message boxes. The main window implements it; so does the headless run. The values
// the run reads are apart, in RunSettings.
#pragma once

#include "MyTools/PathBytes.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>

class RunView {
public:
    virtual ~RunView() = default;

    // The run log (Memo1). A line holds paths as they are; what cannot be shown (a byte of a name that is not
    // UTF-8) is escaped on the way in, so that the log and Copylog.txt are valid UTF-8.
    virtual void clearLog() = 0;
    void addLog(const QString &line) { appendLog(shownText(line)); }
    // Gives each line to take, in order: Copylog.txt is written from them without a copy of a long log.
    virtual void forEachLogLine(const std::function<void(const QString &line)> &take) const = 0;
    // The same as UTF-8 bytes: a view that keeps them so gives them without a conversion.
    virtual void forEachLogLineUtf8(const std::function<void(QByteArrayView line)> &take) const
    {
        forEachLogLine([&take](const QString &line) { take(line.toUtf8()); });
    }
    QStringList logLines() const
    {
        QStringList lines;
        forEachLogLine([&lines](const QString &line) { lines << line; });
        return lines;
    }
    // The last line, "" for an empty log.
    virtual QString lastLogLine() const
    {
        QString last;
        forEachLogLine([&last](const QString &line) { last = line; });
        return last;
    }

    // Runs work, which reads the log through forEachLogLine and touches no window, so that the window stays
    // usable meanwhile (a view with a window runs it on a thread of its own); returns when work has.
    virtual void runAside(const std::function<void()> &work) { work(); }

    // The subdirectory list (Memo2).
    virtual void setSubdirList(const QStringList &names) = 0;
    virtual QStringList subdirList() const = 0;

    // A copy or archive step begins, named as the user reads it ("Kopie 1", "ZIP 1: Fotos", escaped as a log
    // line is): the view may show it with the companion program's progress until that program ends. Never a
    // run-log line.
    void stepStarted(const QString &step) { beginStep(shownText(step)); }

    // The stop request: set by Stop and Esc, cleared by the run at its start.
    virtual bool stopRequested() const = 0;
    virtual void clearStop() = 0;

    // The window and the application.
    virtual void showWindow() = 0;
    virtual void closeWindow() = 0;
    virtual void normalizeTopMosts() = 0;
    virtual void restoreTopMosts() = 0;
    virtual void processMessages() = 0;
    virtual void wait(int ms) = 0; // pauses the run, the window stays usable
    // A modal box with one OK button; its text escaped as a log line is.
    void showMessage(const QString &text) { showMessageBox(shownText(text)); }

protected:
    // The line, the box text and the step's name as they are to be shown.
    virtual void appendLog(const QString &line) = 0;
    virtual void showMessageBox(const QString &text) = 0;
    virtual void beginStep(const QString &step) = 0;
};
