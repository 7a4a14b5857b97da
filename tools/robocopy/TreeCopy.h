// The walk over the source tree: lists each source folder and its destination folder, classes every entry and
// copies what robocopy's rules select, counting everything for the summary. Several threads share the work by
// folder and by batches of entries, so that walking and copying overlap.
#pragma once

#include "robocopy/FileCopier.h"
#include "robocopy/LogSink.h"
#include "robocopy/Options.h"
#include "robocopy/Summary.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <variant>
#include <vector>

namespace robo {

// The two roots, checked and prepared by the caller.
struct Roots {
    std::string source;              // existing folder, no trailing "/" (except "/" itself)
    std::string destination;         // no trailing "/"
    bool destinationExisted = false; // false: created for this run (or, with /L, missing)
    dev_t destinationDevice = 0;     // identity of the destination folder, to skip it inside the source
    ino_t destinationInode = 0;
    bool coarseTimes = false; // the destination keeps 2-second times (FAT, exFAT)
};

class TreeCopy {
public:
    TreeCopy(const Options &options, const Roots &roots, LogSink &log, Counters &counters);
    ~TreeCopy();

    // Copies the tree with `threads` workers and returns when everything is done.
    void run(unsigned threads);

    // Seconds spent waiting between retries.
    std::int64_t waitedSeconds() const { return m_waited.load(); }

private:
    struct DirNode;
    struct DirContext;
    struct Entry;
    struct Batch {
        std::shared_ptr<DirContext> context;
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    using Task = std::variant<std::shared_ptr<DirNode>, Batch>;

    void push(Task task);
    void work();
    void runTask(Task task);
    void processDir(const std::shared_ptr<DirNode> &node);
    void processBatch(const Batch &batch);
    void handleEntry(DirContext &context, const Entry &entry);
    void handleDir(DirContext &context, const Entry &entry, const struct stat &source,
                   const Entry *destination);
    void handleFile(DirContext &context, const Entry &entry, const struct stat &source,
                    const Entry *destination);
    void handleLink(DirContext &context, const Entry &entry, const struct stat &source,
                    const Entry *destination);
    void countExtras(DirContext &context);
    void finishDir(DirNode &node) noexcept;

    int openSourceDir(const DirNode &node, bool &vanished);
    void markIncluded(DirNode &node);
    void countMismatch(Row row, const std::string &path);
    int destinationFd(DirContext &context);
    int ensureCreatedLocked(DirNode &node);
    template <typename Attempt> bool withRetries(Attempt attempt, const std::string &path, bool &vanished);
    void logError(int error, const char *action, const std::string &path);
    void logEntry(const char *label, const std::string &amount, const std::string &path, bool isDir);

    const Options &m_options;
    Roots m_roots;
    LogSink &m_log;
    Counters &m_counters;
    CopyFlags m_flags;
    int m_maxDepth;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Task> m_tasks;
    unsigned m_active = 0;

    std::mutex m_createMutex;
    std::atomic<std::int64_t> m_waited{0};
    std::atomic<bool> m_destinationInsideReported{false};
};

} // namespace robo
