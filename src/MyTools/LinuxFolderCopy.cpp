#include "MyTools/LinuxFolderCopy.h"

#include "MyTools/LinuxFolderCopyEntry.h"
#include "MyTools/LinuxFolderCopyQueue.h"
#include "MyTools/PathBytes.h"
#include "MyTools/Subprocess.h"
#include "common/FileSizeLimit.h"
#include "common/FileTimes.h"
#include "common/JoinPath.h"
#include "common/LeftoverFiles.h"
#include "common/NameClash.h"
#include "common/OpenToOwner.h"
#include "common/RefusedName.h"

#include <QDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using subprocess::UniqueFd;
namespace fs = std::filesystem;

std::string bytesOf(const QString &path)
{
    return pathToBytes(path).toStdString();
}

bool isFolder(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folder and those above it that are missing.
bool makePath(const std::string &dir)
{
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return isFolder(dir);
        }
    }
}

fs::path resolved(const QString &path)
{
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(bytesOf(path), ec), ec).lexically_normal();
    if (!p.has_filename() && p.has_relative_path()) {
        p = p.parent_path();
    }
    return p;
}

// The process's umask, read without changing it (another thread may be creating files); nothing when the
// system does not tell.
std::optional<mode_t> processUmask()
{
    std::FILE *status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) {
        return std::nullopt;
    }
    std::optional<mode_t> mask;
    char line[256];
    unsigned value = 0;
    while (!mask && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value);
        }
    }
    std::fclose(status);
    return mask;
}

// What a file created in the folder loses of the mode it is made with (see foldercopy::kUnknownCreationMask).
mode_t creationMask(int dirFd, std::optional<mode_t> umask)
{
    if (!umask || ::fgetxattr(dirFd, "system.posix_acl_default", nullptr, 0) >= 0 ||
        (errno != ENODATA && errno != ENOTSUP)) {
        return foldercopy::kUnknownCreationMask;
    }
    return *umask;
}

// A folder of the copy while it is filled. Its mode and time are set once its walk and every entry in it are
// done, by whichever thread is last: a read-only source folder must not keep its copy from being filled, and
// filling the copy changes its time.
struct Folder {
    std::shared_ptr<Folder> parent; // none for the top folder, whose mode and time stay as they are
    UniqueFd from, to;
    std::string fromPath, toPath; // for the failures
    struct stat st {};            // the source folder's
    bool fresh = false;           // made by this copy: nothing in it to compare with
    bool likeSource = false;      // was there with the source's mode and time already
    mode_t creationMask = foldercopy::kUnknownCreationMask;
    std::atomic<bool> changed{false};
    std::atomic<int> pending{1}; // its walk, and each of its entries and folders not yet done
    unsigned long doneAt = 0;    // its place in the walk's order, after its content
};

// A file or link to copy, with what is in its place and its place in the walk's order.
struct Job {
    std::shared_ptr<Folder> folder;
    std::string name;
    struct stat st {};
    foldercopy::Existing existing = foldercopy::Existing::None;
    unsigned long order = 0;
};

// Files and links of one folder, copied one after the other: two threads that copy into different folders
// contend less for the folders' locks than two in the same one.
using Batch = std::vector<Job>;
constexpr std::size_t kBatchSize = 32;

// Walks the source on the calling thread, making the folders, and hands files and links in batches to a
// second thread (or copies them itself while that one is behind). What failed first in the walk's order is
// reported, as a copy on one thread would, whichever thread met it.
class TreeCopier {
public:
    void copyContent(const std::string &from, const std::string &to);
    // The first thing that could not be copied and why, and how many more failed; empty while everything went
    // well.
    QString failure() const;

private:
    void fail(unsigned long order, const std::string &path, int error);
    // Making the entry at path in the target failed: a character that the target refuses is named.
    void failAtTarget(unsigned long order, const std::string &path, int error);
    void fail(unsigned long order, const QString &failure);
    // A folder where the copy holds a file or a link, or the other way round.
    void failMismatch(unsigned long order, const std::string &path, bool sourceIsFolder);
    void walk(const std::shared_ptr<Folder> &folder);
    void enterFolder(const std::shared_ptr<Folder> &parent, const std::string &name, const struct stat &st,
                     unsigned long order);
    void hand(Batch &batch);
    void run(Job &job);
    void release(std::shared_ptr<Folder> folder);
    void finish(Folder &folder);

    foldercopy::JobQueue<Batch> m_queue{4};
    const std::optional<mode_t> m_umask = processUmask();
    bool m_coarseTimes = false;                             // the target keeps 2-second times
    std::uint64_t m_largestFile = common::kNoFileSizeLimit; // the target holds none bigger (FAT)
    bool m_helped = false;                                  // a second thread copies
    unsigned long m_order = 0;                              // the walk's alone
    std::mutex m_failureMutex;
    unsigned long m_failureOrder = ULONG_MAX;
    unsigned long m_failures = 0;
    QString m_failure;
};

QString TreeCopier::failure() const
{
    // One line names one failure; the others are told by their number, so that nobody takes the one named
    // for all that is missing.
    if (m_failures <= 1) {
        return m_failure;
    }
    return m_failures == 2 ? m_failure + QStringLiteral(" (und 1 weiterer Fehler)")
                           : m_failure + QStringLiteral(" (und %1 weitere Fehler)").arg(m_failures - 1);
}

void TreeCopier::fail(unsigned long order, const std::string &path, int error)
{
    fail(order,
         pathFromBytes(QByteArray::fromStdString(path)) + QLatin1String(": ") + systemFailure(error).reason);
}

void TreeCopier::failAtTarget(unsigned long order, const std::string &path, int error)
{
    fail(order, pathFromBytes(QByteArray::fromStdString(path)) + QLatin1String(": ") +
                    QString::fromStdString(common::targetNameErrorText(error, path)));
}

void TreeCopier::failMismatch(unsigned long order, const std::string &path, bool sourceIsFolder)
{
    // What to do about it, as the system's own "not a directory" does not say: the copy's old entry stays,
    // as it may be the only one left of what the source replaced.
    const QString text =
        sourceIsFolder
            ? QStringLiteral("%1: in der Quelle ein Ordner, in der Kopie eine Datei; nicht kopiert. "
                             "Entfernen Sie die Datei aus der Kopie, damit der nächste Lauf den Ordner "
                             "kopiert.")
            : QStringLiteral("%1: in der Quelle eine Datei, in der Kopie ein Ordner; nicht kopiert. "
                             "Entfernen Sie den Ordner aus der Kopie, damit der nächste Lauf die Datei "
                             "kopiert.");
    fail(order, text.arg(pathFromBytes(QByteArray::fromStdString(path))));
}

void TreeCopier::fail(unsigned long order, const QString &failure)
{
    const std::lock_guard<std::mutex> lock(m_failureMutex);
    ++m_failures;
    if (order < m_failureOrder) {
        m_failureOrder = order;
        m_failure = failure;
    }
}

// Names of one folder that a target may take for one ("Bild.JPG", "bild.jpg", see common/NameClash.h): a
// target that ignores case (exFAT, FAT, a Windows share) holds one entry for them, and the second copy would
// silently replace the first. The first keeps its place; each later one is copied only when the target, asked
// with a probe, keeps its name apart.
class ClashingNames {
public:
    // False when the target takes name for one met before in this folder.
    bool keeps(int toDir, const std::string &name)
    {
        const auto [found, added] = m_first.try_emplace(common::clashKey(name), name);
        if (added) {
            return true;
        }
        std::vector<std::string> &kept = m_groups[found->first];
        if (kept.empty()) {
            kept.push_back(found->second);
        }
        kept.push_back(name);
        if (foldercopy::takenByEarlierName(toDir, kept)) {
            kept.pop_back();
            return false;
        }
        return true;
    }
    const std::string &firstLike(const std::string &name) const { return m_first.at(common::clashKey(name)); }

private:
    std::unordered_map<std::string, std::string> m_first;
    std::unordered_map<std::string, std::vector<std::string>> m_groups;
};

void TreeCopier::copyContent(const std::string &from, const std::string &to)
{
    const auto top = std::make_shared<Folder>();
    top->fromPath = from;
    top->toPath = to;
    for (auto [fd, path] : {std::pair{&top->from, &from}, std::pair{&top->to, &to}}) {
        fd->reset(::open(path->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd->valid()) {
            fail(0, *path, errno);
            return;
        }
    }
    top->creationMask = creationMask(top->to.get(), m_umask);
    m_coarseTimes = common::keepsCoarseTimes(to.c_str());
    m_largestFile = common::largestFile(to.c_str());
    std::thread helper;
    try {
        helper = std::thread([this] {
            while (std::optional<Batch> batch = m_queue.pop()) {
                for (Job &job : *batch) {
                    run(job);
                }
            }
        });
        m_helped = true;
    } catch (const std::system_error &) {
        // no second thread: the walk copies everything itself
    }
    walk(top);
    m_queue.close();
    while (std::optional<Batch> batch = m_queue.pop()) { // the last ones on both threads
        for (Job &job : *batch) {
            run(job);
        }
    }
    if (helper.joinable()) {
        helper.join();
    }
}

void TreeCopier::walk(const std::shared_ptr<Folder> &folder)
{
    DIR *dir = ::fdopendir(::dup(folder->from.get()));
    if (dir == nullptr) {
        fail(m_order++, folder->fromPath, errno);
        return;
    }
    Batch batch;
    ClashingNames clashing;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || leftover::ownerOf(name)) {
            continue; // a temporary file of a copy still going, or left by one: no backup of the user's
        }
        const unsigned long order = m_order++;
        struct stat st {};
        if (::fstatat(folder->from.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            fail(order, common::joinPath(folder->fromPath, name), errno);
        } else if (!(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
            continue;
        } else if (!clashing.keeps(folder->to.get(), name)) {
            fail(order, pathFromBytes(QByteArray::fromStdString(common::joinPath(folder->fromPath, name))) +
                            QStringLiteral(": auf dem Ziel derselbe Name wie \"%1\" (%2), nicht kopiert")
                                .arg(pathFromBytes(QByteArray::fromStdString(clashing.firstLike(name))),
                                     QString::fromUtf8(common::kClashReason)));
        } else if (S_ISDIR(st.st_mode)) {
            enterFolder(folder, name, st, order);
        } else {
            // compared here, so that a copy with nothing to do never waits for the other thread
            const auto existing =
                folder->fresh
                    ? foldercopy::Existing::None
                    : foldercopy::existingCopy(folder->from.get(), folder->to.get(), name, st, m_coarseTimes);
            if (existing == foldercopy::Existing::Same) {
                continue;
            }
            // refused before 4 GiB are written onto a FAT stick for nothing
            if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > m_largestFile) {
                fail(order, common::joinPath(folder->toPath, name), EFBIG);
                continue;
            }
            folder->pending.fetch_add(1, std::memory_order_relaxed);
            batch.push_back(Job{folder, name, st, existing, order});
            if (batch.size() == kBatchSize) {
                hand(batch);
            }
        }
    }
    ::closedir(dir);
    hand(batch);
}

void TreeCopier::hand(Batch &batch)
{
    if (!batch.empty() && (!m_helped || !m_queue.tryPush(batch))) {
        for (Job &job : batch) {
            run(job);
        }
    }
    batch.clear();
}

void TreeCopier::enterFolder(const std::shared_ptr<Folder> &parent, const std::string &name,
                             const struct stat &st, unsigned long order)
{
    const auto folder = std::make_shared<Folder>();
    folder->fromPath = common::joinPath(parent->fromPath, name);
    folder->toPath = common::joinPath(parent->toPath, name);
    folder->st = st;
    struct stat existing {};
    const int to = parent->to.get();
    if (!parent->fresh && ::fstatat(to, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISDIR(existing.st_mode)) {
            failMismatch(order, folder->toPath, true);
            return;
        }
        folder->likeSource = (existing.st_mode & 07777) == (st.st_mode & 07777) &&
                             common::timesMatch(common::fileTime(st.st_mtim),
                                                common::fileTime(existing.st_mtim), m_coarseTimes);
    } else if (::mkdirat(to, name.c_str(), 0700) != 0) {
        failAtTarget(order, folder->toPath, errno);
        return;
    } else {
        folder->fresh = true;
        parent->changed.store(true, std::memory_order_relaxed);
    }
    folder->to.reset(::openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder->to.valid()) {
        fail(order, folder->toPath, errno);
        return;
    }
    if (!folder->fresh && common::openToOwner(folder->to.get(), existing)) {
        folder->likeSource = false; // its mode back when it is done
    }
    folder->creationMask = creationMask(folder->to.get(), m_umask);
    folder->parent = parent;
    parent->pending.fetch_add(1, std::memory_order_relaxed);
    folder->from.reset(
        ::openat(parent->from.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder->from.valid()) {
        walk(folder);
    } else {
        fail(order, folder->fromPath, errno);
    }
    folder->doneAt = m_order++;
    release(folder);
}

void TreeCopier::run(Job &job)
{
    Folder &folder = *job.folder;
    const foldercopy::EntryOutcome outcome =
        S_ISREG(job.st.st_mode)
            ? foldercopy::copyFile(folder.from.get(), folder.to.get(), job.name, job.st, job.existing,
                                   folder.creationMask)
            : foldercopy::copyLink(folder.from.get(), folder.to.get(), job.name, job.st, job.existing);
    if (outcome.changed) {
        folder.changed.store(true, std::memory_order_relaxed);
    }
    if (outcome.error == EISDIR && !outcome.atSource) {
        failMismatch(job.order, common::joinPath(folder.toPath, job.name), false);
    } else if (outcome.error != 0 && outcome.atSource) {
        fail(job.order, common::joinPath(folder.fromPath, job.name), outcome.error);
    } else if (outcome.error != 0) {
        failAtTarget(job.order, common::joinPath(folder.toPath, job.name), outcome.error);
    }
    release(std::move(job.folder));
}

// One thing in the folder is done; the last one finishes it, and so perhaps the folders above.
void TreeCopier::release(std::shared_ptr<Folder> folder)
{
    while (folder != nullptr && folder->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        finish(*folder);
        folder = folder->parent;
    }
}

void TreeCopier::finish(Folder &folder)
{
    if (folder.parent != nullptr && !(folder.likeSource && !folder.changed.load(std::memory_order_relaxed))) {
        const timespec times[2] = {folder.st.st_atim, folder.st.st_mtim};
        if (::fchmod(folder.to.get(), folder.st.st_mode & 07777) != 0 ||
            ::futimens(folder.to.get(), times) != 0) {
            fail(folder.doneAt, folder.toPath, errno);
        }
    }
    folder.from.reset();
    folder.to.reset();
}

} // namespace

bool LinuxFolderCopy::isSameOrInside(const QString &fromDir, const QString &toDir)
{
    const fs::path from = resolved(fromDir);
    const fs::path to = resolved(toDir);
    // Root "/" holds a trailing empty element in neither, so a plain element-wise prefix test suffices.
    const auto [fromEnd, toEnd] = std::mismatch(from.begin(), from.end(), to.begin(), to.end());
    (void)toEnd;
    return fromEnd == from.end();
}

Result<> LinuxFolderCopy::CopyDir(const QString &fromDir, const QString &toDir)
{
    const std::string from = bytesOf(QDir::cleanPath(fromDir));
    const std::string to = bytesOf(QDir::cleanPath(toDir));
    if (fromDir.isEmpty() || !isFolder(from)) {
        return Failure{fromDir + QLatin1String(": ") + systemFailure(ENOTDIR).reason};
    }
    if (toDir.isEmpty()) {
        return systemFailure(ENOENT);
    }
    if (isSameOrInside(fromDir, toDir)) {
        return Failure{
            QStringLiteral("%1 liegt in %2 und wird nicht in sich selbst kopiert.").arg(toDir, fromDir)};
    }
    if (!makePath(to)) {
        return Failure{toDir + QLatin1String(": ") +
                       QStringLiteral("Verzeichnis kann nicht angelegt werden.")};
    }
    QString failure;
    runWatched(
        [&] {
            TreeCopier copier;
            copier.copyContent(from, to);
            failure = copier.failure();
        },
        QStringLiteral("Die Kopie nach %1").arg(toDir), m_stall, m_stallLimitMs);
    if (!failure.isEmpty()) {
        return Failure{failure};
    }
    return {};
}
