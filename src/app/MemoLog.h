// The main window's run log: the lines Memo1 shows, those still waiting to go in, and a copy of what the memo
// shows, taken as it grows, so that Copylog.txt can be written apart from the window's thread while the
// window serves its events.
#pragma once

#include "MyTools/LogSpool.h"

#include <QByteArrayView>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

class QPlainTextEdit;

class MemoLog : public QObject {
public:
    MemoLog(QPlainTextEdit *memo, QObject *parent);

    void clear();
    void append(const QString &line);
    // Puts the waiting lines into the memo: as many as fit into withinMs (all when negative); the rest wait
    // for the next time the window serves its events.
    void move(qint64 withinMs);
    // The memo's lines, each as a line of Copylog.txt; on the window's thread after all waiting lines.
    void forEachLine(const std::function<void(const QString &)> &take);
    // The same as UTF-8 bytes, as the copy holds them: Copylog.txt takes them without a conversion.
    void forEachLineUtf8(const std::function<void(QByteArrayView)> &take);
    QString lastLine();
    // Runs work, which may read forEachLine and touches no widget, on a thread of its own while the window
    // serves its events; returns when work has. Lines added meanwhile wait. Without a faithful copy (the
    // user edited the memo) work runs on the window's thread, as it reads the memo itself.
    void runAside(const std::function<void()> &work);

private:
    void copyNewBlocks();

    QPlainTextEdit *m_memo;
    QStringList m_pending; // lines come faster than a memo takes them
    QTimer m_timer;
    LogSpool m_copy;
    int m_copiedBlocks = 0;      // the memo's blocks in m_copy
    bool m_copyFaithful = false; // m_copy holds every line of the memo, as the memo holds it
    bool m_appending = false;    // a change of the memo is ours
    bool m_held = false;         // work aside reads m_copy: nothing goes into the memo
};
