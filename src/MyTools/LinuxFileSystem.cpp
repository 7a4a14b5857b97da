/*
 * Answers the run's file questions with POSIX calls on each path's bytes, so names that are not
 * UTF-8 pass through unchanged. A failure comes back as a Result carrying the errno text, and most
 * methods answer an empty path as ENOENT before any call. sharedEntries walks two trees side by
 * side without recursion, takenForOne asks the target folder itself whether two names collide, and
 * unmountedMountPoint reads the fstab and mountinfo tables given to the constructor.
 */
#include "MyTools/LinuxFileSystem.h"

#include "MyTools/Folders.h"
#include "MyTools/MountPoints.h"
#include "MyTools/PathBytes.h"
#include "MyTools/Subprocess.h"
#include "MyTools/TextFile.h"
#include "common/LeftoverFiles.h"
#include "common/NameClash.h"

#include <QDir>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray bytesOf(const QString &path)
{
    return pathToBytes(path);
}

// The entry's status (a link followed); the error number when there is none.
Result<struct stat> statOf(const QString &path)
{
    struct stat st {};
    if (path.isEmpty()) {
        return systemFailure(ENOENT);
    }
    // stat follows links, so a link to a folder passes dirExists and a dangling link passes
    // neither test.
    if (::stat(bytesOf(path).constData(), &st) != 0) {
        return systemFailure(errno);
    }
    return st;
}

Result<> systemResult(int rc)
{
    if (rc != 0) {
        return systemFailure(errno);
    }
    return {};
}

} // namespace

LinuxFileSystem::LinuxFileSystem(const QString &fstab, const QString &mountinfo)
    : m_fstab(fstab), m_mountinfo(mountinfo)
{
}

bool LinuxFileSystem::fileExists(const QString &path)
{
    const auto st = statOf(path);
    // Anything that is not a folder counts as a file, a device or a pipe too.
    return st && !S_ISDIR(st->st_mode);
}

bool LinuxFileSystem::dirExists(const QString &path)
{
    const auto st = statOf(path);
    return st && S_ISDIR(st->st_mode);
}

Result<> LinuxFileSystem::makeDir(const QString &path)
{
    if (path.isEmpty()) {
        return systemFailure(ENOENT);
    }
    // Only the last element is made; a missing parent fails with ENOENT, and 0777 is narrowed by
    // the umask.
    return systemResult(::mkdir(bytesOf(path).constData(), 0777));
}

Result<> LinuxFileSystem::removeFile(const QString &path)
{
    struct stat st {};
    const QByteArray bytes = bytesOf(path);
    if (path.isEmpty()) {
        return systemFailure(ENOENT);
    }
    // lstat, not stat: a link is removed itself even when it leads to a folder, while a real
    // folder is refused with EISDIR before unlink is tried.
    if (::lstat(bytes.constData(), &st) != 0) {
        return systemFailure(errno);
    }
    if (S_ISDIR(st.st_mode)) {
        return systemFailure(EISDIR);
    }
    return systemResult(::unlink(bytes.constData()));
}

Result<QDateTime> LinuxFileSystem::modificationTime(const QString &path)
{
    const auto st = statOf(path);
    if (!st) {
        return Failure{st.reason()};
    }
    // Nanoseconds are cut to whole milliseconds: tv_sec 1 and tv_nsec 999900000 give 1999 ms.
    const qint64 ms = qint64(st->st_mtim.tv_sec) * 1000 + st->st_mtim.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

bool LinuxFileSystem::isEmptyFolder(const QString &dir)
{
    // An empty path or a folder that cannot be opened is answered false.
    DIR *handle = dir.isEmpty() ? nullptr : ::opendir(bytesOf(dir).constData());
    if (handle == nullptr) {
        return false;
    }
    // readdir returns null both at the end and on failure; only a cleared errno tells the two
    // apart.
    errno = 0;
    bool empty = true;
    while (const dirent *entry = ::readdir(handle)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    empty = empty && errno == 0; // a listing that failed half way says nothing
    ::closedir(handle);
    return empty;
}

QStringList LinuxFileSystem::subdirectories(const QString &dir)
{
    return folders::folderNames(dir, folders::LinksToFolders::Left);
}

bool LinuxFileSystem::takenForOne(const QString &path, const QString &other)
{
    const QByteArray a = bytesOf(QDir::cleanPath(path)), b = bytesOf(QDir::cleanPath(other));
    const qsizetype slashA = a.lastIndexOf('/'), slashB = b.lastIndexOf('/');
    // Only two names in the same folder are compared: different folders, a path without a slash,
    // or one naming no entry gives false.
    if (slashA < 0 || slashA != slashB || a.left(slashA) != b.left(slashB) || slashA + 1 == a.size() ||
        slashB + 1 == b.size()) {
        return false;
    }
    // For "/a" and "/b" the slash sits at index 0, so the folder is "/" rather than an empty
    // string.
    const QByteArray folder = slashA == 0 ? QByteArray("/") : a.left(slashA);
    const subprocess::UniqueFd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        return false;
    }
    const std::vector<std::string> names{a.mid(slashA + 1).toStdString(), b.mid(slashB + 1).toStdString()};
    // The result's last element belongs to other, the later of the two names.
    return common::takenByEarlierName(dir.get(), leftover::freshFolderCopyName(), names).back();
}

FileSystem::SharedEntries LinuxFileSystem::sharedEntries(const QString &one, const QString &other,
                                                         bool subDirs, const QStringList &skip)
{
    // The trailing slash lets root plus relative path be joined by plain concatenation at every
    // depth.
    const QByteArray oneRoot = bytesOf(QDir::cleanPath(one)) + '/',
                     otherRoot = bytesOf(QDir::cleanPath(other)) + '/';
    QSet<QByteArray> skipped;
    for (const QString &folder : skip) {
        skipped.insert(bytesOf(QDir::cleanPath(folder)));
    }
    SharedEntries shared;
    // Relative folders still to walk, each with its trailing "/"; depth first, without recursion.
    QList<QByteArray> pending{QByteArray()};
    while (!pending.isEmpty()) {
        const QByteArray rel = pending.takeLast();
        DIR *dir = ::opendir((oneRoot + rel).constData());
        if (dir == nullptr) {
            // A folder that cannot be opened is skipped without a failure, and so is everything
            // below it.
            continue;
        }
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..") {
                continue;
            }
            const QByteArray path = rel + name;
            struct stat mine {};
            struct stat theirs {};
            // With DT_UNKNOWN the kind comes from lstat; a link is never a folder on either side,
            // so links to folders are not walked.
            const bool isDir = entry->d_type == DT_DIR ||
                               (entry->d_type == DT_UNKNOWN &&
                                ::lstat((oneRoot + path).constData(), &mine) == 0 && S_ISDIR(mine.st_mode));
            // An entry counts only when the other tree holds the same name with the same kind,
            // folder or not.
            if (::lstat((otherRoot + path).constData(), &theirs) != 0 || S_ISDIR(theirs.st_mode) != isDir) {
                continue;
            }
            if (isDir) {
                // Each skipped folder is compared in cleaned form against both roots, so it is
                // pruned whichever tree it was named in.
                if (subDirs && !skipped.contains(oneRoot + path) && !skipped.contains(otherRoot + path)) {
                    pending.append(path + '/');
                }
            } else if (++shared.count <= SharedEntries::kFirst) {
                shared.first << pathFromBytes(path);
            }
        }
        ::closedir(dir);
    }
    return shared;
}

Result<quint64> LinuxFileSystem::folderDevice(const QString &path)
{
    struct stat st {};
    // stat follows a link, so a link to a folder gives the device of the folder it leads to.
    if (::stat(pathToBytes(path).constData(), &st) != 0) {
        return systemFailure(errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        return systemFailure(ENOTDIR);
    }
    return static_cast<quint64>(st.st_dev);
}

QString LinuxFileSystem::resolvedPath(const QString &path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // weakly_canonical resolves links along the part that exists and keeps the rest as written; on
    // failure the plain absolute path is used.
    fs::path resolved = fs::weakly_canonical(fs::absolute(bytesOf(path).toStdString(), error), error);
    if (error) {
        resolved = fs::absolute(bytesOf(path).toStdString(), error);
    }
    std::string text = resolved.lexically_normal().string();
    // Trailing slashes are cut but a lone "/" is kept: "/mnt/usb/" becomes "/mnt/usb".
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return pathFromBytes(QByteArray::fromStdString(text));
}

QString LinuxFileSystem::unmountedMountPoint(const QString &path)
{
    // a table that cannot be read is an empty one
    const auto table = [](const QString &path) {
        const Result<QByteArray> content = textfile::readFile(path);
        return content ? *content : QByteArray();
    };
    const QStringList mounted = mountpoints::mounted(table(m_mountinfo));
    if (mounted.isEmpty()) {
        return {}; // no /proc: nothing to tell
    }
    QStringList configured;
    for (const QString &point : mountpoints::configured(table(m_fstab))) {
        // One mounted under the name it has there needs no look: a share that hangs would make the look wait.
        // Another is taken as the kernel would name it, where a link leads there.
        configured << (mounted.contains(point) ? point : resolvedPath(point));
    }
    // The path is resolved like the configured points, so both sides are compared in the form the
    // kernel reports.
    return mountpoints::missing(resolvedPath(path), configured, mounted);
}

Result<> LinuxFileSystem::writeUtf8Lines(const QString &path, const Utf8LineFeed &lines)
{
    return textfile::writeUtf8Lines(path, lines);
}
