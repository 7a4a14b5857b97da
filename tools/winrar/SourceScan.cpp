/*
 * Selects the files, links and empty folders below a source folder, walking its folders on a pool
 * of threads. Each folder is listed, sorted by name and examined with fstatat relative to its open
 * descriptor, and its findings go into its own Part. A subfolder met on the way gets a child Part,
 * which records the parent's counts at that moment, and a task is queued for it. When every thread
 * is idle and no task is left, join flattens the Part tree into the one ScanResult in
 * single-threaded walk order, so the thread count never changes the result.
 */
#include "winrar/SourceScan.h"

#include "common/JoinPath.h"
#include "common/NameMask.h"
#include "winrar/ChangeStamp.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace winrar {
namespace {

// Deleter for the unique_ptr in listFolder, so the directory is closed on every return path.
struct DirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};

// One name in a folder and what lstat said of it, taken while the folder is open: lstat and readlink relative
// to the folder's descriptor spare the kernel the walk along the whole path for every file.
struct Found {
    std::string name;
    std::uint64_t size = 0;   // a link's text's length
    std::uint64_t linkAt = 0; // a link's text in the listing's texts
    std::int64_t mtime = 0;
    std::uint32_t nanos = 0;
    std::uint32_t stamp = 0;
    dev_t device = 0;
    ino_t inode = 0;
    std::uint32_t mode = 0;
    uid_t owner = 0;
    int error = 0;     // errno of lstat or readlink
    bool gone = false; // vanished since the listing: nothing to select
};

// A folder's names, examined, and its links' texts.
struct Listing {
    std::vector<Found> entries;
    std::string texts;

    // linkAt and size are offsets into texts, not pointers, so they stay valid while texts grows;
    // any non-link gives an empty view.
    std::string_view linkTargetOf(const Found &found) const
    {
        return S_ISLNK(found.mode) ? std::string_view(texts).substr(found.linkAt, found.size)
                                   : std::string_view();
    }
};

// AT_SYMLINK_NOFOLLOW examines a link itself, never its target. ENOENT means the name vanished
// after readdir, and visit drops it silently; any other errno is reported as unreadable.
void examine(int folderFd, Found &found, std::string &texts)
{
    struct stat st {};
    if (fstatat(folderFd, found.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        found.gone = errno == ENOENT;
        found.error = errno;
        return;
    }
    found.size = static_cast<std::uint64_t>(st.st_size);
    found.mtime = st.st_mtim.tv_sec;
    found.nanos = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    found.stamp = changeStamp(st);
    found.device = st.st_dev;
    found.inode = st.st_ino;
    found.mode = st.st_mode;
    found.owner = st.st_uid;
    if (S_ISLNK(st.st_mode)) {
        // The buffer is one byte larger than the size lstat reported, or 256 bytes when lstat
        // reports no size; readlinkat writes no terminator, so only its returned length is kept.
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t length = readlinkat(folderFd, found.name.c_str(), target.data(), target.size());
        if (length < 0) {
            found.error = errno;
            return;
        }
        found.size = static_cast<std::uint64_t>(length);
        // Link texts lie back to back in texts: a first link "a/b" gets linkAt 0 and size 3, and
        // the next one starts at 3.
        found.linkAt = texts.size();
        texts.append(target.data(), static_cast<std::size_t>(length));
    }
}

// The names in a folder, sorted and examined, or the errno of the failure. The folder is closed again before
// its subfolders are walked, so that a deep tree holds no descriptors.
int listFolder(const std::string &path, Listing &listing)
{
    std::vector<Found> &entries = listing.entries;
    std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
    if (!dir) {
        return errno;
    }
    // readdir returns null both at the end and on an error, so errno is cleared before each call
    // and only a nonzero errno afterwards means failure.
    errno = 0;
    while (const dirent *entry = readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") {
            entries.emplace_back().name = name;
        }
        errno = 0;
    }
    if (errno != 0) {
        return errno;
    }
    // Sorting by bytes fixes the item order within a folder whatever order the directory returns;
    // examine runs afterwards, while dirfd is still open.
    std::sort(entries.begin(), entries.end(), [](const Found &a, const Found &b) { return a.name < b.name; });
    for (Found &found : entries) {
        examine(dirfd(dir.get()), found, listing.texts);
    }
    return 0;
}

using common::joinPath;

// One folder's share of the walk: its own items and problems, and the shares of its subfolders, each to go in
// at the place where the folder met it. Folders are walked on several threads; the shares are joined in the
// order of a walk on one thread.
struct Part {
    struct Child {
        // The parent's item, unreadable and skipped counts when this subfolder was met; join emits
        // the parent's entries up to these counts before the child's whole share.
        std::size_t items = 0; // where the child goes: the parent's counts at the time
        std::size_t unreadable = 0;
        std::size_t skipped = 0;
        std::unique_ptr<Part> part;
    };
    ScanResult own;
    std::vector<Child> children;
};

// A folder still to walk.
struct FolderTask {
    // Written only by the thread walking this folder; the parent's Child owns it through a
    // unique_ptr, so the pointer stays stable even when the children vector grows.
    Part *part = nullptr;
    std::string path;
    std::string prefix;
    bool isSource = false;
    // The folder's own lstat data, used to select it by name when it turns out empty.
    Found self;
};

class Walker {
public:
    Walker(const ScanRequest &request, ScanResult &result) : m_request(request), m_result(result) {}

    // Walks the source folder on threads threads (at least one) and joins the result.
    void run(unsigned threads)
    {
        // The root Part owns the whole tree and must outlive every helper thread, which is why the
        // helpers are joined before the tree is.
        Part root;
        m_tasks.push_back({&root, m_request.folder, "", true, {}});
        std::vector<std::thread> helpers;
        for (unsigned i = 1; i < threads; ++i) {
            helpers.emplace_back(&Walker::work, this);
        }
        // The calling thread works as well, so threads == 1 starts no helper.
        work();
        for (std::thread &helper : helpers) {
            helper.join();
        }
        m_result.cancelled = m_cancelled.load();
        // Without a listable source folder nothing is joined and the result holds no items.
        if (m_result.folderError == 0) {
            std::size_t items = 0, bytes = 0;
            // A counting pass first reserves items and arena exactly, so join's appends never
            // reallocate.
            count(root, items, bytes);
            m_result.items.reserve(items);
            m_result.arena.reserve(bytes);
            join(root);
        }
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            // With no task left and no thread busy, no new task can appear, so every waiting
            // thread wakes up and returns.
            m_changed.wait(lock, [this] { return !m_tasks.empty() || m_busy == 0; });
            if (m_tasks.empty()) {
                return;
            }
            // The order in which tasks are taken does not matter, because join places each share
            // by its recorded counts.
            FolderTask task = std::move(m_tasks.back());
            m_tasks.pop_back();
            ++m_busy;
            // The lock is released during the walk so other threads can take tasks; visit relocks
            // it only to queue a subfolder.
            lock.unlock();
            walk(task);
            lock.lock();
            --m_busy;
            if (m_busy == 0 && m_tasks.empty()) {
                m_changed.notify_all();
            }
        }
    }

    // Lists one folder; prefix is its entry-name prefix ("" for the source folder itself).
    void walk(const FolderTask &task)
    {
        ScanResult &own = task.part->own;
        Listing listing;
        // A listing failure on the source folder ends the scan through folderError; on a subfolder
        // it is recorded as unreadable, with its "sub/" prefix marked as of unknown content.
        if (const int error = listFolder(task.path, listing); error != 0) {
            if (task.isSource) {
                m_result.folderError = error;
                return;
            }
            own.unreadable.push_back({task.path, error});
            own.unreadableNames.push_back(task.prefix);
            return;
        }
        if (listing.entries.empty() && !task.isSource && m_request.recurse &&
            namemask::matchesMask(m_request.mask, task.self.name)) {
            addItem(own, SourceItem::Folder, task.prefix, task.self, {});
        }
        for (const Found &found : listing.entries) {
            // Once either flag is seen, m_cancelled stops the other threads at their next entry
            // too; the partial shares are still joined, and cancelled is set.
            if (m_cancelled.load() || (m_request.cancel != nullptr && m_request.cancel->load())) {
                m_cancelled = true;
                return;
            }
            visit(*task.part, task.path, task.prefix, found, listing.linkTargetOf(found));
        }
    }

    void visit(Part &part, const std::string &folder, const std::string &prefix, const Found &found,
               std::string_view linkTarget)
    {
        if (found.gone) {
            return;
        }
        ScanResult &own = part.own;
        const std::string entryName = prefix + found.name;
        if (found.error != 0) {
            own.unreadable.push_back({joinPath(folder, found.name), found.error});
            own.unreadableNames.push_back(entryName);
            return;
        }
        // The device and inode pair excludes a file under any name; the name masks test the bare
        // name, also on folders, so an excluded folder is never walked.
        const auto id = std::make_pair(found.device, found.inode);
        if (std::find(m_request.excluded.begin(), m_request.excluded.end(), id) != m_request.excluded.end() ||
            std::any_of(
                m_request.excludedNames.begin(), m_request.excludedNames.end(),
                [&found](const std::string &mask) { return namemask::matchesMask(mask, found.name); })) {
            return;
        }
        // Folders are not tested against the mask; the child slot is filled before its task is
        // queued, so join finds it complete.
        if (S_ISDIR(found.mode)) {
            if (m_request.recurse) {
                Part::Child &child = part.children.emplace_back();
                child.items = own.items.size();
                child.unreadable = own.unreadable.size();
                child.skipped = own.skipped.size();
                child.part = std::make_unique<Part>();
                std::lock_guard lock(m_mutex);
                m_tasks.push_back(
                    {child.part.get(), joinPath(folder, found.name), entryName + "/", false, found});
                m_changed.notify_one();
            } else {
                // Without recurse a subfolder is reported, not selected.
                own.passedFolders.push_back(entryName + "/");
            }
        } else if (!namemask::matchesMask(m_request.mask, found.name)) {
            return;
        } else if (S_ISREG(found.mode)) {
            addItem(own, SourceItem::File, entryName, found, {});
        } else if (S_ISLNK(found.mode)) {
            addItem(own, SourceItem::Link, entryName, found, linkTarget);
        } else {
            // Sockets, pipes and devices are reported by path and never selected.
            own.skipped.push_back(joinPath(folder, found.name));
        }
    }

    // nameAt is an offset into the Part's own arena, rebased by join. size is lstat's size for a
    // file, the text length for a link, and 0 for a folder, whose linkTarget is empty.
    void addItem(ScanResult &own, SourceItem::Kind kind, const std::string &entryName, const Found &found,
                 std::string_view linkTarget) const
    {
        SourceItem item;
        item.kind = kind;
        item.nameAt = own.arena.size();
        item.nameLength = static_cast<std::uint32_t>(entryName.size());
        item.size = kind == SourceItem::File ? found.size : linkTarget.size();
        item.mtime = found.mtime;
        item.nanos = found.nanos;
        item.stamp = found.stamp;
        item.mode = static_cast<std::uint16_t>(found.mode);
        // True only when the effective user owns the item and the owner's read bit is set.
        item.readableByOwner = found.owner == m_user && (found.mode & S_IRUSR) != 0;
        own.arena.append(entryName);
        own.arena.append(linkTarget);
        own.items.push_back(item);
    }

    static void count(const Part &part, std::size_t &items, std::size_t &bytes)
    {
        items += part.own.items.size();
        bytes += part.own.arena.size();
        for (const Part::Child &child : part.children) {
            count(*child.part, items, bytes);
        }
    }

    // Appends part's share to the result, each subfolder's at its place, and frees it on the way.
    void join(Part &part)
    {
        ScanResult &own = part.own;
        std::size_t items = 0, unreadable = 0, skipped = 0;
        // Advances the cursors to the given ends, copying each item's name plus any link text and
        // rebasing nameAt. With child.items == 2, the parent's first two items come out, then the
        // child's whole tree, then the parent's rest.
        const auto upTo = [&](std::size_t itemsEnd, std::size_t unreadableEnd, std::size_t skippedEnd) {
            for (; items < itemsEnd; ++items) {
                SourceItem item = own.items[items];
                const std::size_t length = item.nameLength + (item.kind == SourceItem::Link ? item.size : 0);
                m_result.arena.append(own.arena, item.nameAt, length);
                item.nameAt = m_result.arena.size() - length;
                m_result.items.push_back(item);
            }
            for (; unreadable < unreadableEnd; ++unreadable) {
                m_result.unreadable.push_back(std::move(own.unreadable[unreadable]));
                m_result.unreadableNames.push_back(std::move(own.unreadableNames[unreadable]));
            }
            for (; skipped < skippedEnd; ++skipped) {
                m_result.skipped.push_back(std::move(own.skipped[skipped]));
            }
        };
        for (Part::Child &child : part.children) {
            upTo(child.items, child.unreadable, child.skipped);
            join(*child.part);
            // Freeing each child once it is joined lowers the peak memory on large trees.
            child.part.reset();
        }
        upTo(own.items.size(), own.unreadable.size(), own.skipped.size());
        for (std::string &folder : own.passedFolders) {
            m_result.passedFolders.push_back(std::move(folder));
        }
    }

    const ScanRequest &m_request;
    ScanResult &m_result;
    // The effective uid, compared with each item's owner in addItem.
    const uid_t m_user = geteuid();
    std::atomic<bool> m_cancelled{false};

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<FolderTask> m_tasks;
    // The number of threads inside walk, guarded by m_mutex.
    unsigned m_busy = 0;
};

} // namespace

std::string ScanResult::pathOf(const SourceItem &item) const
{
    std::string_view name = nameOf(item);
    if (item.kind == SourceItem::Folder) {
        // Drops a folder item's trailing "/": "sub/empty/" becomes the folder path joined with
        // "sub/empty".
        name.remove_suffix(1);
    }
    return joinPath(folder, std::string(name));
}

ScanResult scanSource(const ScanRequest &request)
{
    ScanResult result;
    result.folder = request.folder;
    struct stat folderStat {};
    // stat follows a link here, so a source folder given as a link is walked; anything but a
    // directory yields ENOTDIR.
    if (stat(request.folder.c_str(), &folderStat) != 0) {
        result.folderError = errno;
        return result;
    }
    if (!S_ISDIR(folderStat.st_mode)) {
        result.folderError = ENOTDIR;
        return result;
    }
    // A requested thread count of 0 is taken as 1.
    Walker(request, result).run(std::max(1u, request.threads));
    std::sort(result.passedFolders.begin(), result.passedFolders.end());
    return result;
}

} // namespace winrar
