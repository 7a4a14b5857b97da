#include "common/ProgressChannel.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <vector>

namespace progress {

namespace {

constexpr std::string_view kTag = "progress";

void appendCount(std::string &out, std::uint64_t value, bool known)
{
    out += ' ';
    out += known ? std::to_string(value) : std::string("?");
}

// Reads one count; "?" is an unknown total (when unknownAllowed).
bool readCount(std::string_view text, bool unknownAllowed, std::uint64_t &value, bool &known)
{
    if (text == "?") {
        known = false;
        return unknownAllowed;
    }
    const char *end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    known = true;
    return error == std::errc() && ptr == end && !text.empty();
}

// The blank-separated fields; two blanks in a row, or one at an end, give an empty field.
std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> out;
    for (std::size_t start = 0;;) {
        const std::size_t blank = line.find(' ', start);
        out.push_back(line.substr(start, blank - start));
        if (blank == std::string_view::npos) {
            return out;
        }
        start = blank + 1;
    }
}

} // namespace

std::string format(const Record &record)
{
    std::string line(kTag);
    appendCount(line, record.filesDone, true);
    appendCount(line, record.filesTotal, record.totalKnown);
    appendCount(line, record.bytesDone, true);
    appendCount(line, record.bytesTotal, record.totalKnown);
    line += '\n';
    return line;
}

std::optional<Record> parse(std::string_view line)
{
    const std::vector<std::string_view> parts = fields(line);
    if (parts.size() != 5 || parts[0] != kTag) {
        return std::nullopt;
    }
    Record record;
    bool filesKnown = true;
    bool bytesKnown = true;
    bool known = true;
    if (!readCount(parts[1], false, record.filesDone, known) ||
        !readCount(parts[2], true, record.filesTotal, filesKnown) ||
        !readCount(parts[3], false, record.bytesDone, known) ||
        !readCount(parts[4], true, record.bytesTotal, bytesKnown) || filesKnown != bytesKnown) {
        return std::nullopt;
    }
    record.totalKnown = filesKnown;
    return record;
}

int descriptorFromEnvironment()
{
    const char *text = std::getenv(EnvironmentVariable);
    if (text == nullptr) {
        return -1;
    }
    const std::string_view value(text);
    int fd = -1;
    const auto [ptr, error] = std::from_chars(value.data(), value.data() + value.size(), fd);
    if (error != std::errc() || ptr != value.data() + value.size() || fd < 0 || fcntl(fd, F_GETFD) < 0) {
        return -1;
    }
    return fd;
}

Reporter::Reporter(int fd, std::function<Record()> snapshot, std::chrono::milliseconds interval)
    : m_fd(fd), m_snapshot(std::move(snapshot)), m_interval(interval)
{
    if (m_fd >= 0) {
        m_thread = std::thread([this] { run(); });
    }
}

Reporter::~Reporter()
{
    if (!m_thread.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void Reporter::run()
{
    // A reader that has gone away must cost this thread a failed write, not the program its life.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    std::unique_lock lock(m_mutex);
    for (bool stopping = false; !stopping;) {
        // also when the work was over before this thread began: the last record is always written
        stopping = m_wake.wait_for(lock, m_interval, [this] { return m_stopping; });
        lock.unlock();
        write(m_snapshot());
        lock.lock();
    }
}

void Reporter::write(const Record &record)
{
    if (m_gone || m_last == record) {
        return;
    }
    const std::string line = format(record);
    pollfd pfd{m_fd, POLLOUT, 0};
    if (::poll(&pfd, 1, 0) != 1 || (pfd.revents & POLLOUT) == 0) {
        m_gone = (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
        return; // full: this record is dropped
    }
    // One line is far below PIPE_BUF: it goes in whole or not at all.
    const ssize_t written = ::write(m_fd, line.data(), line.size());
    if (written < 0 && errno != EAGAIN && errno != EINTR) {
        m_gone = true;
        return;
    }
    if (written == static_cast<ssize_t>(line.size())) {
        m_last = record;
    }
}

} // namespace progress
