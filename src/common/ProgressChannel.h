// The progress side channel: how far a companion program's copy or archive is, written as short text records
// to a file descriptor that the program names in an environment variable. It leaves the companion's command
// line and its output untouched; a companion started without the variable reports nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace progress {

// Holds the number of the descriptor (decimal) that the companion writes its records to.
inline constexpr char EnvironmentVariable[] = "SICHERUNG_PROGRESS_FD";

// Files and bytes done and in all. While the totals may still grow (the walk goes on), totalKnown is false.
struct Record {
    std::uint64_t filesDone = 0;
    std::uint64_t filesTotal = 0;
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;
    bool totalKnown = false;

    bool operator==(const Record &) const = default;
};

// One record as one line: "progress FILESDONE FILESTOTAL BYTESDONE BYTESTOTAL\n", with "?" for each total
// that is not known yet.
std::string format(const Record &record);
// The record of one line (its line end removed); nothing for any other text.
std::optional<Record> parse(std::string_view line);

// The open descriptor named by the environment variable; -1 when it is unset, no number or not open.
int descriptorFromEnvironment();

// Writes snapshot() to fd every interval on a thread of its own while the work runs, and once more when it
// is destroyed; a record equal to the last one written is not repeated. Writing never blocks and never raises
// SIGPIPE: a record that does not fit into a full pipe is dropped (the next one says the same and more), and
// a reader that has gone away ends the reporting. snapshot is called on the reporter's thread.
class Reporter {
public:
    Reporter(int fd, std::function<Record()> snapshot,
             std::chrono::milliseconds interval = std::chrono::milliseconds(250));
    ~Reporter();
    Reporter(const Reporter &) = delete;
    Reporter &operator=(const Reporter &) = delete;

private:
    void run();
    void write(const Record &record);

    int m_fd;
    std::function<Record()> m_snapshot;
    std::chrono::milliseconds m_interval;
    std::optional<Record> m_last;
    bool m_gone = false; // the reader has gone away
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace progress
