#include "robocopy/TreeCopy.h"

#include "robocopy/FileCompare.h"
#include "robocopy/LogFormat.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace robo {

struct TreeCopy::Entry {
    std::string name;
    unsigned char type = DT_UNKNOWN;
};

// One source folder. It lives as long as work below it is pending (its children and batches hold it), so its
// destructor runs once the whole subtree is done: the moment to count it and to set its mode and times.
struct TreeCopy::DirNode {
    TreeCopy *owner = nullptr;
    std::shared_ptr<DirNode> parent;
    std::string sourcePath;
    std::string destinationPath;
    int depth = 1;
    struct stat source {};
    // 0 missing, 1 existed, 2 created by this run, -errno when it could not be created (m_createMutex)
    int destinationState = 0;
    bool destinationKnown = false; // destination holds the folder's state before this run
    struct stat destination {};
    std::atomic<bool> included{false}; // holds a selected file, directly or below
    std::atomic<bool> modified{false}; // something was written into its destination
    std::atomic<bool> failed{false};

    ~DirNode() { owner->finishDir(*this); }
};

// One listed source folder while its batches are pending: the open folders and both listings, sorted by name.
struct TreeCopy::DirContext {
    std::shared_ptr<DirNode> node;
    int sourceFd = -1;
    std::mutex destinationMutex;
    int destinationFd = -1; // set before the batches when the folder exists, else on the first copy into it
    std::vector<Entry> sources;
    std::vector<Entry> destinations;

    ~DirContext()
    {
        if (sourceFd >= 0) {
            close(sourceFd);
        }
        if (destinationFd >= 0) {
            close(destinationFd);
        }
    }
};

namespace {

constexpr std::size_t kBatchSize = 64;

std::string joinPath(const std::string &dir, const std::string &name)
{
    return dir == "/" ? dir + name : dir + "/" + name;
}

// The entries of an open folder without "." and ".."; returns 0 or an error number.
template <typename Entries> int listDir(int fd, Entries &out)
{
    const int copy = dup(fd);
    if (copy < 0) {
        return errno;
    }
    DIR *dir = fdopendir(copy);
    if (!dir) {
        const int error = errno;
        close(copy);
        return error;
    }
    errno = 0;
    while (const dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
            continue;
        }
        out.push_back({name, entry->d_type});
    }
    const int error = errno;
    closedir(dir);
    return error;
}

bool isDirectoryEntry(int dirFd, const std::string &name, unsigned char type)
{
    if (type != DT_UNKNOWN) {
        return type == DT_DIR;
    }
    struct stat st {};
    return fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// A temporary file that an earlier, interrupted run left behind (".robocopy-PID-N.tmp" of a process that is
// gone). One of a process that still runs is in use and is left alone; both are no extras of the user's.
enum class Temporary { No, InUse, Stale };

Temporary temporaryKind(const std::string &name)
{
    static const std::string prefix = ".robocopy-";
    static const std::string suffix = ".tmp";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return Temporary::No;
    }
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const std::size_t dash = middle.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 9 ||
        middle.find_first_not_of("0123456789-") != std::string::npos) {
        return Temporary::No;
    }
    const pid_t pid = static_cast<pid_t>(std::stol(middle.substr(0, dash)));
    return pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH ? Temporary::InUse : Temporary::Stale;
}

void raiseFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 65536);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

TreeCopy::TreeCopy(const Options &options, const Roots &roots, LogSink &log, Counters &counters)
    : m_options(options), m_roots(roots), m_log(log), m_counters(counters), m_maxDepth(options.maxDepth())
{
    m_flags.keepMode = options.keepMode;
    m_flags.keepTimes = options.keepTimes;
    m_flags.ignoreModeErrors = roots.coarseTimes;
}

TreeCopy::~TreeCopy() = default;

void TreeCopy::run(unsigned threads)
{
    raiseFileLimit();
    auto root = std::make_shared<DirNode>();
    root->owner = this;
    root->sourcePath = m_roots.source;
    root->destinationPath = m_roots.destination;
    stat(m_roots.source.c_str(), &root->source);
    root->destinationState = m_roots.destinationExisted ? 1 : (m_options.listOnly ? 0 : 2);
    push(std::move(root));
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < std::max(1U, threads); ++i) {
        helpers.emplace_back([this] { work(); });
    }
    work();
    for (auto &helper : helpers) {
        helper.join();
    }
}

void TreeCopy::push(Task task)
{
    {
        const std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void TreeCopy::work()
{
    while (true) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_tasks.empty() || m_active == 0; });
            if (m_tasks.empty()) {
                return;
            }
            task = std::move(m_tasks.back());
            m_tasks.pop_back();
            ++m_active;
        }
        runTask(std::move(task));
        const std::lock_guard lock(m_mutex);
        if (--m_active == 0 && m_tasks.empty()) {
            m_wake.notify_all();
        }
    }
}

void TreeCopy::runTask(Task task)
{
    try {
        if (auto *node = std::get_if<std::shared_ptr<DirNode>>(&task)) {
            processDir(*node);
        } else {
            processBatch(std::get<Batch>(task));
        }
    } catch (const std::exception &error) {
        m_log.write("FEHLER: " + std::string(error.what()) + "\n");
        m_counters.add(Files, Failed);
    }
    // the task's references end here, which may finish folders before the worker counts itself idle
}

template <typename Attempt>
bool TreeCopy::withRetries(Attempt attempt, const std::string &path, bool &vanished)
{
    for (int tries = 0;; ++tries) {
        const CopyResult result = attempt();
        if (result.error == 0) {
            return true;
        }
        if (result.sourceVanished) {
            vanished = true;
            return false;
        }
        if (result.permanent) {
            return false;
        }
        logError(result.error, result.action, path);
        if (tries >= m_options.retries) {
            m_log.write("FEHLER: Wiederholungsgrenze überschritten.\n");
            return false;
        }
        m_log.write("Warte " + std::to_string(m_options.waitSeconds) + " Sekunden... Neuer Versuch...\n");
        std::this_thread::sleep_for(std::chrono::seconds(m_options.waitSeconds));
        m_waited += m_options.waitSeconds;
    }
}

void TreeCopy::logError(int error, const char *action, const std::string &path)
{
    m_log.write(formatError(std::time(nullptr), error, action, path));
}

void TreeCopy::logEntry(const char *label, const std::string &amount, const std::string &path, bool isDir)
{
    if (!(isDir ? m_options.noDirList : m_options.noFileList)) {
        m_log.write(formatEntry(label, amount, path));
    }
}

int TreeCopy::openSourceDir(const DirNode &node, bool &vanished)
{
    // below the root no component may be a link: the walk never leaves the source
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (node.parent ? O_NOFOLLOW : 0);
    int fd = -1;
    withRetries(
        [&] {
            CopyResult result;
            fd = open(node.sourcePath.c_str(), flags);
            if (fd < 0) {
                result.error = errno;
                result.action = "Quellverzeichnis öffnen";
                result.sourceVanished = errno == ENOENT && node.parent;
            }
            return result;
        },
        node.sourcePath + "/", vanished);
    return fd;
}

void TreeCopy::processDir(const std::shared_ptr<DirNode> &node)
{
    bool vanished = false;
    const int sourceFd = openSourceDir(*node, vanished);
    if (sourceFd < 0) {
        // a folder deleted since it was listed is no failure, and no longer part of the tree
        node->failed = !vanished;
        return;
    }
    auto context = std::make_shared<DirContext>();
    context->node = node;
    context->sourceFd = sourceFd;
    if (const int error = listDir(sourceFd, context->sources); error != 0) {
        logError(error, "Quellverzeichnis lesen", node->sourcePath + "/");
        node->failed = true;
        return;
    }
    int state = 0;
    {
        const std::lock_guard lock(m_createMutex);
        if (m_options.emptyDirs && !m_options.listOnly) {
            ensureCreatedLocked(*node);
        }
        state = node->destinationState;
    }
    if (state == 1 || state == 2) {
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (node->parent ? O_NOFOLLOW : 0);
        context->destinationFd = open(node->destinationPath.c_str(), flags);
        int error = context->destinationFd < 0 ? errno : 0;
        if (error == 0 && fstat(context->destinationFd, &node->destination) == 0) {
            node->destinationKnown = true;
            error = listDir(context->destinationFd, context->destinations);
        }
        if (error != 0) {
            logError(error, "Zielverzeichnis lesen", node->destinationPath + "/");
            node->failed = true;
            return;
        }
    }
    const auto byName = [](const Entry &a, const Entry &b) {
        return a.name < b.name;
    };
    std::sort(context->sources.begin(), context->sources.end(), byName);
    std::sort(context->destinations.begin(), context->destinations.end(), byName);
    countExtras(*context);
    // with /S a folder without files of its own may stay uncreated: no line for it
    const bool holdsFiles = std::any_of(context->sources.begin(), context->sources.end(),
                                        [](const Entry &entry) { return entry.type != DT_DIR; });
    if (state == 1 || m_options.emptyDirs || holdsFiles) {
        logEntry(state == 1 ? "" : "Neues Verz.", std::to_string(context->sources.size()),
                 node->sourcePath + "/", true);
    }
    // pushed last to first: the stack hands out the first batch first
    const std::size_t count = context->sources.size();
    for (std::size_t end = count; end > 0;) {
        const std::size_t begin = end > kBatchSize ? end - kBatchSize : 0;
        push(Batch{context, begin, end});
        end = begin;
    }
}

void TreeCopy::countExtras(DirContext &context)
{
    DirNode &node = *context.node;
    const bool deeper = m_maxDepth == 0 || node.depth < m_maxDepth;
    auto source = context.sources.begin();
    for (const Entry &entry : context.destinations) {
        while (source != context.sources.end() && source->name < entry.name) {
            ++source;
        }
        if (source != context.sources.end() && source->name == entry.name) {
            continue;
        }
        const std::string path = joinPath(node.destinationPath, entry.name);
        if (isDirectoryEntry(context.destinationFd, entry.name, entry.type)) {
            if (deeper) {
                m_counters.add(Dirs, Extras);
                logEntry("*EXTRA Verz.", "", path + "/", true);
            }
            continue;
        }
        const Temporary temporary = temporaryKind(entry.name);
        if (temporary == Temporary::Stale && !m_options.listOnly &&
            unlinkat(context.destinationFd, entry.name.c_str(), 0) == 0) {
            node.modified = true;
        }
        if (temporary != Temporary::No || !matchesPatterns(entry.name, m_options.patterns)) {
            continue;
        }
        struct stat st {};
        fstatat(context.destinationFd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
        m_counters.add(Files, Extras);
        m_counters.add(Bytes, Extras, S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0);
        logEntry("*EXTRA Datei", std::to_string(st.st_size), path, false);
    }
}

void TreeCopy::processBatch(const Batch &batch)
{
    for (std::size_t i = batch.begin; i < batch.end; ++i) {
        handleEntry(*batch.context, batch.context->sources[i]);
    }
}

void TreeCopy::handleEntry(DirContext &context, const Entry &entry)
{
    const bool deeper = m_maxDepth == 0 || context.node->depth < m_maxDepth;
    if (entry.type == DT_DIR && !deeper) {
        return;
    }
    struct stat source {};
    if (fstatat(context.sourceFd, entry.name.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            logError(errno, "Quelle lesen", joinPath(context.node->sourcePath, entry.name));
            m_counters.add(Files, Total);
            m_counters.add(Files, Failed);
        }
        return;
    }
    const auto found =
        std::lower_bound(context.destinations.begin(), context.destinations.end(), entry.name,
                         [](const Entry &e, const std::string &name) { return e.name < name; });
    const Entry *destination =
        found != context.destinations.end() && found->name == entry.name ? &*found : nullptr;
    if (S_ISDIR(source.st_mode)) {
        if (deeper) {
            handleDir(context, entry, source, destination);
        }
    } else if (S_ISREG(source.st_mode)) {
        handleFile(context, entry, source, destination);
    } else if (S_ISLNK(source.st_mode)) {
        handleLink(context, entry, source, destination);
    } else if (matchesPatterns(entry.name, m_options.patterns)) {
        // FIFOs, sockets and devices hold no data to back up; opening a FIFO would even hang
        m_counters.add(Files, Total);
        m_counters.add(Files, Skipped);
        m_log.write(formatEntry("keine normale Datei", "", joinPath(context.node->sourcePath, entry.name)));
    }
}

void TreeCopy::markIncluded(DirNode &node)
{
    for (DirNode *dir = &node; dir && !dir->included.exchange(true); dir = dir->parent.get()) {
    }
}

void TreeCopy::countMismatch(Row row, const std::string &path)
{
    m_counters.add(row, Total);
    m_counters.add(row, Mismatch);
    m_log.write(formatEntry("*Keine Übereinstimmung", "", path));
}

void TreeCopy::handleDir(DirContext &context, const Entry &entry, const struct stat &source,
                         const Entry *destination)
{
    const std::string sourcePath = joinPath(context.node->sourcePath, entry.name);
    if (source.st_dev == m_roots.destinationDevice && source.st_ino == m_roots.destinationInode) {
        // the destination lies inside the source: copying it would copy the copy, without end
        if (!m_destinationInsideReported.exchange(true)) {
            m_log.write(formatEntry("Ziel in der Quelle", "", sourcePath + "/") +
                        "    (Das Zielverzeichnis liegt in der Quelle und wird nicht mitkopiert.)\n");
        }
        return;
    }
    if (destination && !isDirectoryEntry(context.destinationFd, destination->name, destination->type)) {
        countMismatch(Dirs, sourcePath + "/");
        return;
    }
    auto child = std::make_shared<DirNode>();
    child->owner = this;
    child->parent = context.node;
    child->sourcePath = sourcePath;
    child->destinationPath = joinPath(context.node->destinationPath, entry.name);
    child->depth = context.node->depth + 1;
    child->source = source;
    child->destinationState = destination ? 1 : 0;
    push(std::move(child));
}

void TreeCopy::handleFile(DirContext &context, const Entry &entry, const struct stat &source,
                          const Entry *destination)
{
    if (!matchesPatterns(entry.name, m_options.patterns)) {
        return;
    }
    DirNode &node = *context.node;
    const std::string path = joinPath(node.sourcePath, entry.name);
    const auto size = static_cast<std::uint64_t>(source.st_size);
    markIncluded(node);
    m_counters.add(Files, Total);
    m_counters.add(Bytes, Total, size);
    FileClass fileClass = FileClass::New;
    if (destination) {
        struct stat target {};
        if (fstatat(context.destinationFd, entry.name.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                logError(errno, "Zieldatei lesen", joinPath(node.destinationPath, entry.name));
                m_counters.add(Files, Failed);
                m_counters.add(Bytes, Failed, size);
                return;
            }
        } else if (S_ISDIR(target.st_mode)) {
            m_counters.add(Bytes, Mismatch, size);
            m_counters.add(Files, Mismatch);
            m_log.write(formatEntry("*Keine Übereinstimmung", "", path));
            return;
        } else if (S_ISREG(target.st_mode)) {
            fileClass = classify(size, {source.st_mtim.tv_sec, source.st_mtim.tv_nsec},
                                 static_cast<std::uint64_t>(target.st_size),
                                 {target.st_mtim.tv_sec, target.st_mtim.tv_nsec}, m_roots.coarseTimes);
        } else {
            fileClass = FileClass::Changed; // a link or special file under the name is replaced
        }
    }
    if (!shouldCopy(fileClass, m_options.excludeOlder)) {
        m_counters.add(Files, Skipped);
        m_counters.add(Bytes, Skipped, size);
        return;
    }
    logEntry(std::string(classLabel(fileClass)).c_str(), std::to_string(size), path, false);
    bool vanished = false;
    const bool copied =
        m_options.listOnly || withRetries(
                                  [&] {
                                      const int fd = destinationFd(context);
                                      if (fd < 0) {
                                          CopyResult result;
                                          result.error = -fd;
                                          result.permanent = true;
                                          return result;
                                      }
                                      return copyFile(context.sourceFd, fd, entry.name.c_str(), m_flags);
                                  },
                                  path, vanished);
    const Column column = copied ? Copied : (vanished ? Skipped : Failed);
    m_counters.add(Files, column);
    m_counters.add(Bytes, column, size);
    if (copied) {
        node.modified = true;
    } else if (vanished) {
        m_log.write(formatEntry("verschwunden", "", path));
    }
}

void TreeCopy::handleLink(DirContext &context, const Entry &entry, const struct stat &source,
                          const Entry *destination)
{
    if (!matchesPatterns(entry.name, m_options.patterns)) {
        return;
    }
    DirNode &node = *context.node;
    const std::string path = joinPath(node.sourcePath, entry.name);
    m_counters.add(Files, Total);
    if (m_options.excludeLinks) {
        m_counters.add(Files, Skipped);
        return;
    }
    markIncluded(node);
    if (destination) {
        if (isDirectoryEntry(context.destinationFd, destination->name, destination->type)) {
            m_counters.add(Files, Mismatch);
            m_log.write(formatEntry("*Keine Übereinstimmung", "", path));
            return;
        }
        if (sameSymlink(context.sourceFd, context.destinationFd, entry.name.c_str())) {
            m_counters.add(Files, Skipped);
            return;
        }
    }
    logEntry(destination ? "Geänderter Link" : "Neuer Link", "", path, false);
    bool vanished = false;
    const bool copied = m_options.listOnly ||
                        withRetries(
                            [&] {
                                const int fd = destinationFd(context);
                                if (fd < 0) {
                                    CopyResult result;
                                    result.error = -fd;
                                    result.permanent = true;
                                    return result;
                                }
                                return copySymlink(context.sourceFd, fd, entry.name.c_str(), source, m_flags);
                            },
                            path, vanished);
    m_counters.add(Files, copied ? Copied : (vanished ? Skipped : Failed));
    if (copied) {
        node.modified = true;
    }
}

int TreeCopy::destinationFd(DirContext &context)
{
    const std::lock_guard lock(context.destinationMutex);
    if (context.destinationFd >= 0) {
        return context.destinationFd;
    }
    int state = 0;
    {
        const std::lock_guard createLock(m_createMutex);
        state = ensureCreatedLocked(*context.node);
    }
    if (state < 0) {
        return state;
    }
    const int fd =
        open(context.node->destinationPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return -errno;
    }
    context.destinationFd = fd;
    return fd;
}

int TreeCopy::ensureCreatedLocked(DirNode &node)
{
    if (node.destinationState != 0) {
        return node.destinationState;
    }
    if (node.parent) {
        if (const int state = ensureCreatedLocked(*node.parent); state < 0) {
            node.destinationState = state;
            return state;
        }
    }
    // owner-only until the contents are in; the folder gets the source's mode when it is finished
    if (mkdir(node.destinationPath.c_str(), m_options.keepMode ? 0700 : 0777) == 0) {
        node.destinationState = 2;
        if (node.parent) {
            node.parent->modified = true;
        }
        return 2;
    }
    struct stat st {};
    const int error = errno;
    if (error == EEXIST && lstat(node.destinationPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        node.destinationState = 1;
        return 1;
    }
    logError(error, "Zielverzeichnis anlegen", node.destinationPath + "/");
    node.failed = true;
    node.destinationState = -error;
    return -error;
}

void TreeCopy::finishDir(DirNode &node) noexcept
{
    if (node.failed) {
        m_counters.add(Dirs, Total);
        m_counters.add(Dirs, Failed);
        return;
    }
    const int state = node.destinationState;
    if (!node.parent || m_options.emptyDirs || node.included) {
        m_counters.add(Dirs, Total);
        m_counters.add(Dirs, state == 2 || (m_options.listOnly && state == 0) ? Copied : Skipped);
    }
    if (m_options.listOnly || (state != 1 && state != 2)) {
        return;
    }
    const char *path = node.destinationPath.c_str();
    const bool known = state == 1 && node.destinationKnown;
    if (m_options.keepMode &&
        (!known || (node.destination.st_mode & 01777) != (node.source.st_mode & 01777)) &&
        chmod(path, node.source.st_mode & 01777) != 0 && !m_roots.coarseTimes) {
        logError(errno, "Verzeichnisrechte setzen", node.destinationPath + "/");
    }
    const bool sameTime =
        known &&
        timesMatch({node.source.st_mtim.tv_sec, node.source.st_mtim.tv_nsec},
                   {node.destination.st_mtim.tv_sec, node.destination.st_mtim.tv_nsec}, m_roots.coarseTimes);
    const struct timespec times[2] = {node.source.st_atim, node.source.st_mtim};
    if (m_options.keepTimes && (!sameTime || node.modified) && utimensat(AT_FDCWD, path, times, 0) != 0) {
        logError(errno, "Verzeichniszeit setzen", node.destinationPath + "/");
    }
}

} // namespace robo
