// The walk over the source tree: lists each source folder and its destination folder, classes every entry and
// copies what robocopy's rules select, counting everything for the summary. Several threads share the work by
// folder and by batches of entries, so that walking and copying overlap.
#pragma once

#include "robocopy/CopyRun.h"
#include "robocopy/DirListing.h"
#include "robocopy/EntryCopy.h"
#include "robocopy/FileCompare.h"
#include "robocopy/FolderCreator.h"
#include "robocopy/Retries.h"
#include "robocopy/WorkQueue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace robo {

class TreeCopy {
public:
    TreeCopy(const Options &options, const Roots &roots, LogSink &log, Counters &counters);

    // Copies the tree with `threads` workers and returns when everything is done.
    void run(unsigned threads);

    // Seconds spent waiting between retries.
    std::int64_t waitedSeconds() const { return m_retries.waitedSeconds(); }

private:
    void schedule(WorkQueue::Task task);
    void processDir(const std::shared_ptr<DirNode> &node);
    std::shared_ptr<DirListing> listDir(const std::shared_ptr<DirNode> &node);
    void scheduleBatches(const std::shared_ptr<DirListing> &listing);
    void countExtras(DirListing &listing);
    void handleEntry(DirListing &listing, const DirEntry &entry);
    void handleDir(DirListing &listing, const DirEntry &entry, const struct stat &source,
                   const DirEntry *destination);
    void handleClashingNames(DirListing &listing, const std::vector<std::size_t> &group);
    void reportNameClash(DirListing &listing, const DirEntry &entry, const std::string &first);
    void handleFile(DirListing &listing, const DirEntry &entry, const struct stat &source,
                    const DirEntry *destination);
    std::optional<FileClass> compareFile(DirListing &listing, const DirEntry &entry,
                                         const struct stat &source, const std::string &path);
    void handleLink(DirListing &listing, const DirEntry &entry, const struct stat &source,
                    const DirEntry *destination);
    void countMismatch(Row row, const std::string &path);
    bool deeper(const DirNode &node) const;

    CopyRun m_run;
    int m_maxDepth;
    WorkQueue m_queue;
    FolderCreator m_folders;
    Retries m_retries;
    EntryCopy m_copy;
    std::atomic<bool> m_destinationInsideReported{false};
};

} // namespace robo
