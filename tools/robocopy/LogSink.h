// Where robocopy's log goes: the log file, standard output, or both (/TEE). Safe to write from several
// threads; every write is one or more whole lines.
#pragma once

#include <mutex>
#include <ostream>
#include <string_view>

namespace robo {

class LogSink {
public:
    // Either stream may be null. The sink does not own them.
    LogSink(std::ostream *console, std::ostream *file) : m_console(console), m_file(file) {}

    void write(std::string_view text)
    {
        const std::lock_guard lock(m_mutex);
        if (m_console) {
            // flushed line by line: a reader on a pipe (the console window) sees the copy as it goes
            m_console->write(text.data(), static_cast<std::streamsize>(text.size()));
            m_console->flush();
        }
        if (m_file) {
            m_file->write(text.data(), static_cast<std::streamsize>(text.size()));
        }
    }

    // Whether the log file took everything written so far.
    bool fileGood()
    {
        const std::lock_guard lock(m_mutex);
        return !m_file || (m_file->flush(), m_file->good());
    }

private:
    std::mutex m_mutex;
    std::ostream *m_console;
    std::ostream *m_file;
};

} // namespace robo
