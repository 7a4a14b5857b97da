// Where the program runner, the console capture and the work done beside the window (runWatched: the copy
// into target 2, the searches, the run's file operations) say that a companion program or that work has done
// nothing for a long time, and that it works again: a disk or a network share that stops answering leaves it
// waiting in the kernel without end, and nobody would know. Called on the thread that waits for it.
#pragma once

#include <QString>

class StallListener {
public:
    virtual ~StallListener() = default;

    // program (its file name, "robocopy") and everything it started have neither read, written nor computed
    // for silentSeconds. Told once per silence; the wait goes on.
    virtual void stalled(const QString &program, qint64 silentSeconds) = 0;
    // After a stalled(): the program works again, after silentSeconds without doing anything.
    virtual void resumed(const QString &program, qint64 silentSeconds) = 0;
};
