/*
 * Walks the source tree as tasks of a work queue: run() schedules the root, and each processDir
 * lists a source folder and its destination, counts extras, logs the folder line and splits the
 * entries into clash groups and batches that become further tasks. Each entry goes by its type to
 * handleDir, handleFile or handleLink, which compare it with the destination, copy it through
 * EntryCopy and add to the shared Counters. Subfolders become new tasks of their own. A DirListing
 * is held by shared pointer in every task that handles its entries, so it lives until the last of
 * them ends.
 */
#include "robocopy/TreeCopy.h"

#include "common/JoinPath.h"
#include "common/LeftoverFiles.h"
#include "common/NameClash.h"
#include "common/OpenToOwner.h"
#include "robocopy/FileCompare.h"
#include "robocopy/LogFormat.h"
#include "robocopy/TemporaryFiles.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace robo {

namespace {

// Entries handled per task; a folder of up to 64 entries is handled entirely by the task that
// listed it.
constexpr std::size_t kBatchSize = 64;

using common::joinPath;

// Lifts the soft limit on open descriptors towards the hard limit, at most 65536, since every
// listing holds its source and destination folders open. With a hard limit of 4096 the soft limit
// becomes 4096; with an unlimited hard limit it becomes 65536. A failure leaves the old limit.
void raiseFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 65536);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Vanished counts as skipped rather than failed; Failed and any other value end as Failed.
Column columnOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Done:
        return Copied;
    case Outcome::Vanished:
        return Skipped;
    case Outcome::Failed:
        break;
    }
    return Failed;
}

} // namespace

// Members are built in declaration order, so m_folders and m_retries get a finished m_run, and
// m_copy gets both of them.
TreeCopy::TreeCopy(const Options &options, const Roots &roots, LogSink &log, Counters &counters)
    : m_run(options, roots, log, counters), m_maxDepth(options.maxDepth()), m_folders(m_run),
      m_retries(m_run), m_copy(m_run, m_folders, m_retries)
{
}

void TreeCopy::run(unsigned threads)
{
    raiseFileLimit();
    // The root has no parent, so listDir follows a link for the root itself, and an open of the
    // root that fails with ENOENT is a failure, never a vanished folder.
    auto root = std::make_shared<DirNode>(m_run, nullptr);
    root->sourcePath = m_run.roots.source;
    root->destinationPath = m_run.roots.destination;
    stat(m_run.roots.source.c_str(), &root->source);
    // A destination root that did not exist is Created unless listOnly; with listOnly it keeps the
    // state DirNode starts with.
    if (m_run.roots.destinationExisted) {
        root->destinationState = DestinationState::Existed;
    } else if (!m_run.options.listOnly) {
        root->destinationState = DestinationState::Created;
    }
    schedule([this, root] { processDir(root); });
    m_queue.run(threads);
}

void TreeCopy::schedule(WorkQueue::Task task)
{
    // Every task goes through this wrapper, so a std::exception from one folder or entry is logged
    // as FEHLER and counted as one failed file while the other tasks go on.
    m_queue.push([this, task = std::move(task)] {
        try {
            task();
        } catch (const std::exception &error) {
            m_run.log.write("FEHLER: " + std::string(error.what()) + "\n");
            m_run.counters.add(Files, Failed);
        }
    });
}

bool TreeCopy::deeper(const DirNode &node) const
{
    // maxDepth 0 means no limit; otherwise a folder at depth d has its subfolders entered only
    // while d < maxDepth, so with maxDepth 2 a folder at depth 1 is entered but one at depth 2 is
    // not.
    return m_maxDepth == 0 || node.depth < m_maxDepth;
}

// Opens and lists the source folder and its destination folder; null when that failed (logged) or the source
// folder is gone.
std::shared_ptr<DirListing> TreeCopy::listDir(const std::shared_ptr<DirNode> &node)
{
    auto listing = std::make_shared<DirListing>();
    listing->node = node;
    // below the root no component may be a link: the walk never leaves the source
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (node->parent ? O_NOFOLLOW : 0);
    const auto openSource = [&] {
        CopyResult result;
        listing->sourceFd = open(node->sourcePath.c_str(), flags);
        if (listing->sourceFd < 0) {
            result.error = errno;
            result.action = "Quellverzeichnis öffnen";
            // ENOENT below the root means the folder was removed after its parent was listed.
            result.sourceVanished = errno == ENOENT && node->parent;
        }
        return result;
    };
    // The open is repeated under the retry rules, and a failure is reported under the folder path
    // with a trailing slash.
    const Outcome opened = m_retries.run(openSource, node->sourcePath + "/");
    if (opened != Outcome::Done) {
        // a folder deleted since it was listed is no failure, and no longer part of the tree
        node->failed = opened == Outcome::Failed;
        return nullptr;
    }
    if (const int error = listing->readSource(); error != 0) {
        m_run.logError(error, "Quellverzeichnis lesen", node->sourcePath + "/");
        node->failed = true;
        return nullptr;
    }
    // With emptyDirs (and not listOnly) the destination folder is made now, even if it never gets
    // a file; otherwise its state is only looked up.
    const DestinationState state = m_run.options.emptyDirs && !m_run.options.listOnly
                                       ? m_folders.ensureCreated(*node)
                                       : m_folders.state(*node);
    // The destination folder is read only if it is present.
    if (destinationPresent(state)) {
        if (const int error = listing->readDestination(); error != 0) {
            m_run.logError(error, "Zielverzeichnis lesen", node->destinationPath + "/");
            node->failed = true;
            return nullptr;
        }
        node->openedUp =
            !m_run.options.listOnly && common::openToOwner(listing->destinationFd, node->destination);
    }
    return listing;
}

void TreeCopy::processDir(const std::shared_ptr<DirNode> &node)
{
    const std::shared_ptr<DirListing> listing = listDir(node);
    if (!listing) {
        return;
    }
    // Extras are counted once per folder, from the listing read in listDir, before any of its
    // entries are scheduled.
    countExtras(*listing);
    // with /S a folder without files of its own may stay uncreated: no line for it
    const bool existed = m_folders.state(*node) == DestinationState::Existed;
    const bool holdsFiles = std::any_of(listing->sources.begin(), listing->sources.end(),
                                        [](const DirEntry &entry) { return entry.type != DT_DIR; });
    // The number shown counts all source entries, folders included. A new folder holding only
    // subfolders gets no line unless emptyDirs is set.
    if (existed || m_run.options.emptyDirs || holdsFiles) {
        m_run.logEntry(existed ? "" : "Neues Verz.", std::to_string(listing->sources.size()),
                       node->sourcePath + "/", true);
    }
    scheduleBatches(listing);
}

void TreeCopy::scheduleBatches(const std::shared_ptr<DirListing> &listing)
{
    // Names that a target may take for one go apart from the batches, each group on one thread in order.
    const std::vector<std::vector<std::size_t>> groups = clashingNames(listing->sources);
    // An empty vector stands for "no groups", so a folder without clashes allocates no flag per
    // entry; the batch checks empty() first for the same reason.
    auto grouped = std::make_shared<std::vector<bool>>(groups.empty() ? 0 : listing->sources.size());
    for (const std::vector<std::size_t> &group : groups) {
        for (const std::size_t i : group) {
            (*grouped)[i] = true;
        }
        schedule([this, listing, group] { handleClashingNames(*listing, group); });
    }
    // listing and grouped are captured by shared pointer, so both outlive scheduleBatches as long
    // as any batch task is pending.
    const auto batch = [this, listing, grouped](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if (grouped->empty() || !(*grouped)[i]) {
                handleEntry(*listing, listing->sources[i]);
            }
        }
    };
    // Scheduled last to first, as the queue hands out the last task pushed first; the first batch is taken
    // here at once, so that a folder of a few files needs no other thread.
    const std::size_t size = listing->sources.size();
    const std::size_t first = std::min(size, kBatchSize);
    // With 150 entries, first is 64: end 150 gives begin max(64, 86) = 86 and task [86,150); end
    // 86 gives begin max(64, 22) = 64 and task [64,86); then [0,64) runs here. With 64 entries or
    // fewer no task is pushed.
    for (std::size_t end = size; end > first;) {
        const std::size_t begin = std::max(first, end > kBatchSize ? end - kBatchSize : 0);
        schedule([batch, begin, end] { batch(begin, end); });
        end = begin;
    }
    batch(0, first);
}

// A target that ignores case (exFAT, FAT, a Windows share) holds one entry for "Bild.JPG" and "bild.jpg" (see
// common/NameClash.h): the second copy would silently replace the first. The first in name order is copied;
// each other one only when the destination itself, asked with a probe, keeps its name apart, and is a failure
// otherwise.
void TreeCopy::handleClashingNames(DirListing &listing, const std::vector<std::size_t> &group)
{
    std::vector<std::string> names;
    for (const std::size_t i : group) {
        names.push_back(listing.sources[i].name);
    }
    std::vector<bool> taken(names.size(), false);
    CopyResult failure; // a folder that cannot be made is logged there, and each copy fails with it
    // With listOnly, or when no destination folder can be had, taken stays all false, so every
    // name in the group goes to handleEntry.
    if (const int fd = m_run.options.listOnly ? -1 : m_copy.destinationFd(listing, failure); fd >= 0) {
        // The destination is probed under a fresh temporaryName(), and taken[i] tells whether
        // names[i] would land on an earlier name of the group.
        taken = common::takenByEarlierName(fd, temporaryName(), names);
    }
    for (std::size_t i = 0; i < group.size(); ++i) {
        const DirEntry &entry = listing.sources[group[i]];
        if (taken[i]) {
            reportNameClash(listing, entry, names.front());
        } else {
            handleEntry(listing, entry);
        }
    }
}

void TreeCopy::reportNameClash(DirListing &listing, const DirEntry &entry, const std::string &first)
{
    // A clashing entry is counted as Total and Failed in the Dirs or Files row. A folder's
    // contents are not walked, so they appear in no count.
    struct stat source {};
    if (fstatat(listing.sourceFd, entry.name.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0) {
        return; // gone meanwhile
    }
    const bool isDir = S_ISDIR(source.st_mode);
    // The same selection as handleEntry: folders by depth, everything else by the patterns, so an
    // entry the run would ignore is not reported.
    if (isDir ? !deeper(*listing.node) : !matchesPatterns(entry.name, m_run.options.patterns)) {
        return; // not selected: nothing missing
    }
    const std::string path = joinPath(listing.node->sourcePath, entry.name) + (isDir ? "/" : "");
    // Only a regular file adds bytes; a link or special file counts as 0 bytes.
    const auto size = S_ISREG(source.st_mode) ? static_cast<std::uint64_t>(source.st_size) : 0;
    m_run.counters.add(isDir ? Dirs : Files, Total);
    m_run.counters.add(isDir ? Dirs : Files, Failed);
    if (!isDir) {
        m_run.counters.add(Bytes, Total, size);
        m_run.counters.add(Bytes, Failed, size);
    }
    m_run.log.write(formatError(std::time(nullptr), EEXIST, "Zielname belegt", path) +
                    "    (Auf dem Ziel ist das derselbe Name wie \"" + first + "\": " + common::kClashReason +
                    ". Nicht kopiert.)\n");
}

// Destination entries without a source entry of the same name. Temporary files and probe folders of an
// interrupted run are removed on the way; they are no extras.
void TreeCopy::countExtras(DirListing &listing)
{
    DirNode &node = *listing.node;
    // Both lists are walked as one merge, which needs sources and destinations sorted by the same
    // < on names. With sources [a, c] and destinations [a, b, c], b stops the source cursor at c,
    // matches nothing and is examined as an extra.
    auto source = listing.sources.begin();
    for (const DirEntry &entry : listing.destinations) {
        while (source != listing.sources.end() && source->name < entry.name) {
            ++source;
        }
        if (source != listing.sources.end() && source->name == entry.name) {
            continue;
        }
        const std::string path = joinPath(node.destinationPath, entry.name);
        // examine tells the run's own temporary files and probe folders from the user's entries.
        // One left behind by an ended run is removed unless listOnly, and the folder is then
        // marked modified. Every state but NotOurs is skipped, whether or not it was removed.
        const leftover::State temporary = leftover::examine(listing.destinationFd, entry.name.c_str());
        if (temporary == leftover::State::LeftOver && !m_run.options.listOnly &&
            leftover::removeIfLeftOver(listing.destinationFd, entry.name.c_str())) {
            node.modified = true;
        }
        if (temporary != leftover::State::NotOurs) {
            continue;
        }
        // An extra folder is counted only if the walk would enter a folder at this depth; no node
        // is made for it, so its contents are never counted.
        if (isDirectoryEntry(listing.destinationFd, entry)) {
            if (deeper(node)) {
                m_run.counters.add(Dirs, Extras);
                m_run.logEntry("*EXTRA Verz.", "", path + "/", true);
            }
            continue;
        }
        if (!matchesPatterns(entry.name, m_run.options.patterns)) {
            continue;
        }
        // If the entry is gone by now, st stays zeroed and the extra counts 0 bytes. The log shows
        // st_size for any type, but Bytes adds it only for a regular file, so a link's size is
        // logged but not counted.
        struct stat st {};
        fstatat(listing.destinationFd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
        m_run.counters.add(Files, Extras);
        m_run.counters.add(Bytes, Extras, S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0);
        m_run.logEntry("*EXTRA Datei", std::to_string(st.st_size), path, false);
    }
}

void TreeCopy::handleEntry(DirListing &listing, const DirEntry &entry)
{
    const DirNode &node = *listing.node;
    // A DT_DIR entry past the depth limit is dropped before the stat; an entry of unknown type is
    // stat'ed and then meets the same depth check in the S_ISDIR branch.
    if (entry.type == DT_DIR && !deeper(node)) {
        return;
    }
    struct stat source {};
    if (fstatat(listing.sourceFd, entry.name.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0) {
        // An entry gone since the listing is dropped without a line. Any other stat error counts
        // as a failed file, even for a folder.
        if (errno != ENOENT) {
            m_run.logError(errno, "Quelle lesen", joinPath(node.sourcePath, entry.name));
            m_run.counters.add(Files, Total);
            m_run.counters.add(Files, Failed);
        }
        return;
    }
    // The destination entry of the same name, or null when the destination folder has none.
    const DirEntry *destination = listing.destinationOf(entry.name);
    if (S_ISDIR(source.st_mode)) {
        if (deeper(node)) {
            handleDir(listing, entry, source, destination);
        }
    } else if (S_ISREG(source.st_mode)) {
        handleFile(listing, entry, source, destination);
    } else if (S_ISLNK(source.st_mode)) {
        handleLink(listing, entry, source, destination);
    } else if (matchesPatterns(entry.name, m_run.options.patterns)) {
        // FIFOs, sockets and devices hold no data to back up; opening a FIFO would even hang
        m_run.counters.add(Files, Total);
        m_run.counters.add(Files, Skipped);
        m_run.log.write(formatEntry("keine normale Datei", "", joinPath(node.sourcePath, entry.name)));
    }
}

// Total and Mismatch are added together here, since the entry is counted nowhere else.
void TreeCopy::countMismatch(Row row, const std::string &path)
{
    m_run.counters.add(row, Total);
    m_run.counters.add(row, Mismatch);
    m_run.log.write(formatEntry("*Keine Übereinstimmung", "", path));
}

void TreeCopy::handleDir(DirListing &listing, const DirEntry &entry, const struct stat &source,
                         const DirEntry *destination)
{
    const DirNode &node = *listing.node;
    const std::string sourcePath = joinPath(node.sourcePath, entry.name);
    // Device and inode of the destination root catch it under any name or link path inside the
    // source.
    if (source.st_dev == m_run.roots.destinationDevice && source.st_ino == m_run.roots.destinationInode) {
        // the destination lies inside the source: copying it would copy the copy, without end
        if (!m_destinationInsideReported.exchange(true)) {
            m_run.log.write(formatEntry("Ziel in der Quelle", "", sourcePath + "/") +
                            "    (Das Zielverzeichnis liegt in der Quelle und wird nicht mitkopiert.)\n");
        }
        return;
    }
    // An excluded folder gets a log line but no count.
    if (m_run.roots.excluded(entry.name, source)) {
        m_run.logEntry("ausgeschlossen", "", sourcePath + "/", true);
        return;
    }
    // A non-folder under the folder's name is a mismatch, and the subtree is neither copied nor
    // walked.
    if (destination && !isDirectoryEntry(listing.destinationFd, *destination)) {
        countMismatch(Dirs, sourcePath + "/");
        return;
    }
    auto child = std::make_shared<DirNode>(m_run, listing.node);
    child->sourcePath = sourcePath;
    child->destinationPath = joinPath(node.destinationPath, entry.name);
    child->depth = node.depth + 1;
    child->source = source;
    // The state comes from the parent's listing; the child's own listDir asks m_folders again.
    child->destinationState = destination ? DestinationState::Existed : DestinationState::Missing;
    // The child becomes a task instead of a recursive call, so a deep tree costs no stack and
    // sibling folders spread over the threads.
    schedule([this, child] { processDir(child); });
}

// How a selected file compares with what the destination holds under its name, or nothing when that already
// settles the file (a failure or a mismatch, counted and logged).
std::optional<FileClass> TreeCopy::compareFile(DirListing &listing, const DirEntry &entry,
                                               const struct stat &source, const std::string &path)
{
    const auto size = static_cast<std::uint64_t>(source.st_size);
    struct stat target {};
    // ENOENT means the name was listed in the destination but is gone now, so the file is copied
    // as new.
    if (fstatat(listing.destinationFd, entry.name.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return FileClass::New;
        }
        m_run.logError(errno, "Zieldatei lesen", joinPath(listing.node->destinationPath, entry.name));
        // handleFile has already counted Total, so only Failed is added here.
        m_run.counters.add(Files, Failed);
        m_run.counters.add(Bytes, Failed, size);
        return std::nullopt;
    }
    // A folder under a file's name is a mismatch; as with a failure, Total was counted by the
    // caller.
    if (S_ISDIR(target.st_mode)) {
        m_run.counters.add(Bytes, Mismatch, size);
        m_run.counters.add(Files, Mismatch);
        m_run.log.write(formatEntry("*Keine Übereinstimmung", "", path));
        return std::nullopt;
    }
    if (!S_ISREG(target.st_mode)) {
        return FileClass::Changed; // a link or special file under the name is replaced
    }
    // Two regular files are settled by classify from sizes and modification times, with
    // coarseTimes handed on from Roots.
    return classify(size, fileTime(source.st_mtim), static_cast<std::uint64_t>(target.st_size),
                    fileTime(target.st_mtim), m_run.roots.coarseTimes);
}

void TreeCopy::handleFile(DirListing &listing, const DirEntry &entry, const struct stat &source,
                          const DirEntry *destination)
{
    // A name the patterns miss is dropped before anything is counted.
    if (!matchesPatterns(entry.name, m_run.options.patterns)) {
        return;
    }
    DirNode &node = *listing.node;
    const std::string path = joinPath(node.sourcePath, entry.name);
    const auto size = static_cast<std::uint64_t>(source.st_size);
    node.markIncluded();
    m_run.counters.add(Files, Total);
    m_run.counters.add(Bytes, Total, size);
    const std::optional<FileClass> fileClass =
        destination ? compareFile(listing, entry, source, path) : FileClass::New;
    if (!fileClass) {
        return;
    }
    // A file that shouldCopy rejects counts as skipped with its bytes and gets no log line.
    if (!shouldCopy(*fileClass, m_run.options.excludeOlder)) {
        m_run.counters.add(Files, Skipped);
        m_run.counters.add(Bytes, Skipped, size);
        return;
    }
    m_run.logEntry(classLabel(*fileClass), std::to_string(size), path, false);
    const Outcome outcome = m_copy.copy(listing, entry.name, source, path);
    // Each outcome adds the file and its size to Copied, Skipped or Failed through columnOf.
    m_run.counters.add(Files, columnOf(outcome));
    m_run.counters.add(Bytes, columnOf(outcome), size);
    if (outcome == Outcome::Done) {
        node.modified = true;
    } else if (outcome == Outcome::Vanished) {
        m_run.log.write(formatEntry("verschwunden", "", path));
    }
}

void TreeCopy::handleLink(DirListing &listing, const DirEntry &entry, const struct stat &source,
                          const DirEntry *destination)
{
    if (!matchesPatterns(entry.name, m_run.options.patterns)) {
        return;
    }
    DirNode &node = *listing.node;
    // Total is counted before the excludeLinks check, so an excluded link shows as a skipped file.
    // A link never adds to Bytes.
    m_run.counters.add(Files, Total);
    if (m_run.options.excludeLinks) {
        m_run.counters.add(Files, Skipped);
        return;
    }
    node.markIncluded();
    const std::string path = joinPath(node.sourcePath, entry.name);
    // An existing destination entry is compared by kind only: a folder is a mismatch, an identical
    // link is skipped, and anything else is replaced by the copy.
    if (destination) {
        if (isDirectoryEntry(listing.destinationFd, *destination)) {
            m_run.counters.add(Files, Mismatch);
            m_run.log.write(formatEntry("*Keine Übereinstimmung", "", path));
            return;
        }
        if (sameSymlink(listing.sourceFd, listing.destinationFd, entry.name.c_str())) {
            m_run.counters.add(Files, Skipped);
            return;
        }
    }
    m_run.logEntry(destination ? "Geänderter Link" : "Neuer Link", "", path, false);
    const Outcome outcome = m_copy.copy(listing, entry.name, source, path);
    m_run.counters.add(Files, columnOf(outcome));
    if (outcome == Outcome::Done) {
        node.modified = true;
    }
}

} // namespace robo
