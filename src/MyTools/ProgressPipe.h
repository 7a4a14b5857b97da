// The program's end of the progress channel for one started program: a pipe whose write end the program gets
// (subprocess::StartOptions::progressFd, named in its environment), and the reading of its records into a
// ProgressListener. Without a listener there is no pipe, and the program is told of no channel.
#pragma once

#include "MyTools/Subprocess.h"
#include "common/ProgressChannel.h"

#include <QByteArray>
#include <optional>

class ProgressListener;

class ProgressPipe {
public:
    // Opens the pipe when listener is set (and a pipe can be made).
    explicit ProgressPipe(ProgressListener *listener);
    // Reads what is left and tells the listener that the program has ended.
    ~ProgressPipe();
    ProgressPipe(const ProgressPipe &) = delete;
    ProgressPipe &operator=(const ProgressPipe &) = delete;

    // The end for the program: -1 when there is no channel.
    int writeFd() const { return m_write.get(); }
    // The program has been started (or not): the write end here is closed, so that the pipe ends with the
    // program and its children.
    void started() { m_write.reset(); }

    // The end to wait on; -1 when there is none or the pipe has ended.
    int readFd() const { return m_read.get(); }
    // Reads what the pipe holds now and hands the newest complete record on; at the pipe's end, closes it.
    void read();

private:
    ProgressListener *m_listener;
    subprocess::UniqueFd m_read;
    subprocess::UniqueFd m_write;
    QByteArray m_pending; // an unfinished line
    std::optional<progress::Record> m_last;
};
