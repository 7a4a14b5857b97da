/*
 * Owns both ends of one progress pipe, made only when a listener is set. The read end is
 * non-blocking so that read can drain whatever is there during the wait and return. The destructor
 * drains once more, then tells the listener the program has ended.
 */
#include "MyTools/ProgressPipe.h"

#include "MyTools/ProgressListener.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

ProgressPipe::ProgressPipe(ProgressListener *listener) : m_listener(listener)
{
    if (m_listener == nullptr) {
        return;
    }
    subprocess::Pipe pipe = subprocess::makePipe();
    if (!pipe.readEnd.valid()) {
        return; // no channel: the program runs as it would without one
    }
    ::fcntl(pipe.readEnd.get(), F_SETFL, O_NONBLOCK);
    m_read = std::move(pipe.readEnd);
    m_write = std::move(pipe.writeEnd);
}

ProgressPipe::~ProgressPipe()
{
    if (m_listener == nullptr) {
        return;
    }
    read();
    m_listener->progressEnded();
}

void ProgressPipe::read()
{
    if (!m_read.valid()) {
        return;
    }
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(m_read.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0) {
            m_read.reset(); // every writer has gone
            break;
        }
        if (n < 0) {
            break; // nothing more now
        }
        m_pending.append(buffer, n);
    }
    std::optional<progress::Record> newest;
    // Parses each complete line and keeps the last record that parses; bytes after the last '\n'
    // stay in m_pending for the next read.
    for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0; m_pending.remove(0, end + 1)) {
        if (const std::optional<progress::Record> record =
                progress::parse(m_pending.left(end).toStdString())) {
            newest = record;
        }
    }
    // Only a record unlike the one last handed on reaches the listener.
    if (newest && newest != m_last) {
        m_last = newest;
        m_listener->progress(*newest);
    }
}
