#include "MyTools/LinuxFolderCopy.h"

#include "MyTools/PathBytes.h"
#include "MyTools/Subprocess.h"
#include "common/JoinPath.h"
#include "common/LeftoverFiles.h"

#include <QDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using subprocess::UniqueFd;
namespace fs = std::filesystem;

// A name for a temporary file in dir that nobody else uses (".~sicherung-PID-N", see common/LeftoverFiles).
std::string temporaryPath(const std::string &dir)
{
    static std::atomic<unsigned long> counter{0};
    static const pid_t self = ::getpid();
    return common::joinPath(dir, leftover::folderCopyName(self, counter.fetch_add(1)));
}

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

bool sameTime(const struct stat &a, const struct stat &b)
{
    return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Writes the source into the destination, in the kernel where the file systems allow it: as many bytes as it
// had when it was looked at (the copy gets that moment's time), fewer should it have shrunk since.
bool copyData(int in, int out, off_t size)
{
    bool kernelCopy = true;
    off_t copied = 0;
    std::vector<char> buffer;
    while (true) {
        if (kernelCopy) {
            if (copied >= size) {
                return true; // most files: no call to learn what the size already said
            }
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n > 0) {
                copied += n;
                continue;
            }
            if (n == 0) {
                return true;
            }
            if (errno == EINTR) {
                continue;
            }
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
                errno != EPERM) {
                return false;
            }
            kernelCopy = false;
            buffer.resize(256 * 1024);
        }
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0) {
            return true;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno != EINTR) {
                return false;
            }
            done += std::max<ssize_t>(w, 0);
        }
    }
}

class TreeCopier {
public:
    // The first thing that could not be copied and why; empty while everything went well.
    QString failure;

    void copyContent(const std::string &from, const std::string &to);

private:
    void fail(const std::string &path, int error)
    {
        if (failure.isEmpty()) {
            failure = pathFromBytes(QByteArray::fromStdString(path)) + QLatin1String(": ") +
                      systemFailure(error).reason;
        }
    }

    void copyEntry(const std::string &from, const std::string &to, const std::string &name);
    void copyFolder(const std::string &src, const std::string &dst, const struct stat &st);
    void copyFile(const std::string &src, const std::string &dst, const std::string &dir,
                  const struct stat &st);
    void copyLink(const std::string &src, const std::string &dst, const std::string &dir,
                  const struct stat &st);
    bool copyUnnamed(int in, const std::string &dst, const std::string &dir, const struct stat &st);
    void copyNamed(int in, const std::string &dst, const std::string &dir, const struct stat &st);
};

void TreeCopier::copyContent(const std::string &from, const std::string &to)
{
    DIR *dir = ::opendir(from.c_str());
    if (dir == nullptr) {
        fail(from, errno);
        return;
    }
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    for (const std::string &name : names) {
        copyEntry(from, to, name);
    }
}

void TreeCopier::copyEntry(const std::string &from, const std::string &to, const std::string &name)
{
    if (leftover::ownerOf(name)) {
        return; // a temporary file of a copy still going, or left by one: no backup of the user's
    }
    const std::string src = common::joinPath(from, name);
    const std::string dst = common::joinPath(to, name);
    struct stat st {};
    if (::lstat(src.c_str(), &st) != 0) {
        fail(src, errno);
    } else if (S_ISDIR(st.st_mode)) {
        copyFolder(src, dst, st);
    } else if (S_ISREG(st.st_mode)) {
        copyFile(src, dst, to, st);
    } else if (S_ISLNK(st.st_mode)) {
        copyLink(src, dst, to, st);
    }
}

void TreeCopier::copyFolder(const std::string &src, const std::string &dst, const struct stat &st)
{
    struct stat existing {};
    if (::lstat(dst.c_str(), &existing) == 0) {
        if (!S_ISDIR(existing.st_mode)) {
            fail(dst, ENOTDIR);
            return;
        }
    } else if (::mkdir(dst.c_str(), 0700) != 0) {
        fail(dst, errno);
        return;
    }
    copyContent(src, dst);
    // Mode and time last: a read-only source folder must not keep its copy from being filled, and filling the
    // copy changes its time.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (::chmod(dst.c_str(), st.st_mode & 07777) != 0 || ::utimensat(AT_FDCWD, dst.c_str(), times, 0) != 0) {
        fail(dst, errno);
    }
}

void TreeCopier::copyFile(const std::string &src, const std::string &dst, const std::string &dir,
                          const struct stat &st)
{
    struct stat existing {};
    const bool exists = ::lstat(dst.c_str(), &existing) == 0;
    if (exists) {
        if (S_ISDIR(existing.st_mode)) {
            fail(dst, EISDIR);
            return;
        }
        if (S_ISREG(existing.st_mode) && existing.st_size == st.st_size && sameTime(existing, st)) {
            return;
        }
    }
    const UniqueFd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) {
        fail(src, errno);
        return;
    }
    if (!exists && copyUnnamed(in.get(), dst, dir, st)) {
        return;
    }
    copyNamed(in.get(), dst, dir, st);
}

// The content, mode and time of the source into an open destination.
bool fillCopy(int in, int out, const struct stat &st)
{
    const timespec times[2] = {st.st_atim, st.st_mtim};
    return copyData(in, out, st.st_size) && ::fchmod(out, st.st_mode & 07777) == 0 &&
           ::futimens(out, times) == 0;
}

// A new file is written unnamed and linked in when complete: a copy that ends half way leaves nothing behind,
// and there is no name to lock or rename. False when this file system or this system has no unnamed files (or
// the name was taken meanwhile); the named way is taken then.
bool TreeCopier::copyUnnamed(int in, const std::string &dst, const std::string &dir, const struct stat &st)
{
    UniqueFd out(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!out.valid()) {
        return false;
    }
    if (!fillCopy(in, out.get(), st)) {
        fail(dst, errno);
        return true;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(out.get());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, dst.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        return false;
    }
    if (::close(out.release()) != 0) {
        const int error = errno;
        ::unlink(dst.c_str()); // no copy of this file was there before
        fail(dst, error);
    }
    return true;
}

// Written under a temporary name (see common/LeftoverFiles) and renamed over the old copy when complete.
void TreeCopier::copyNamed(int in, const std::string &dst, const std::string &dir, const struct stat &st)
{
    ::lseek(in, 0, SEEK_SET); // after a failed unnamed copy
    std::string temp;
    UniqueFd out;
    do {
        temp = temporaryPath(dir);
        out.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    } while (!out.valid() && errno == EEXIST);
    if (!out.valid()) {
        fail(dst, errno);
        return;
    }
    // Held until the file has its real name: a later run's clean-up leaves a file of a live copy alone.
    ::flock(out.get(), LOCK_EX | LOCK_NB);
    const UniqueFd locked(::dup(out.get()));
    bool written = fillCopy(in, out.get(), st);
    int error = written ? 0 : errno;
    if (::close(out.release()) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::rename(temp.c_str(), dst.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temp.c_str());
        fail(dst, error);
    }
}

void TreeCopier::copyLink(const std::string &src, const std::string &dst, const std::string &dir,
                          const struct stat &st)
{
    std::string target(static_cast<size_t>(std::max<off_t>(st.st_size, 255)) + 1, '\0');
    const ssize_t len = ::readlink(src.c_str(), target.data(), target.size());
    if (len < 0 || static_cast<size_t>(len) >= target.size()) {
        fail(src, len < 0 ? errno : ENAMETOOLONG);
        return;
    }
    target.resize(static_cast<size_t>(len));
    struct stat existing {};
    if (::lstat(dst.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        fail(dst, EISDIR);
        return;
    }
    std::string temp;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = temporaryPath(dir);
        if (::symlink(target.c_str(), temp.c_str()) == 0) {
            const timespec times[2] = {st.st_atim, st.st_mtim};
            ::utimensat(AT_FDCWD, temp.c_str(), times, AT_SYMLINK_NOFOLLOW);
            if (::rename(temp.c_str(), dst.c_str()) != 0) {
                const int error = errno;
                ::unlink(temp.c_str());
                fail(dst, error);
            }
            return;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    fail(dst, errno);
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
    TreeCopier copier;
    copier.copyContent(from, to);
    if (!copier.failure.isEmpty()) {
        return Failure{copier.failure};
    }
    return {};
}
