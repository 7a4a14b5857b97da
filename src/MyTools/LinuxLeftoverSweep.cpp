#include "MyTools/LinuxLeftoverSweep.h"

#include "MyTools/PathBytes.h"
#include "common/JoinPath.h"
#include "common/LeftoverFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Walks the folder open at fd (and closes it), removing leftovers; path is its name for the list. The
// archiver's temporary files lie only in the target's own folder (top): below it, such a name is a user's.
void sweep(int fd, const std::string &path, QStringList &removed, bool top)
{
    DIR *dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    std::vector<std::string> folders, candidates;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (leftover::ownerOf(name) || (top && leftover::isArchiveTempName(name))) {
            candidates.push_back(name);
        } else if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) {
            folders.push_back(name);
        }
    }
    for (const std::string &name : candidates) {
        const bool gone = leftover::ownerOf(name)
                              ? leftover::removeIfLeftOver(::dirfd(dir), name.c_str())
                              : leftover::removeArchiveTempIfLeftOver(::dirfd(dir), name.c_str());
        if (gone) {
            removed << pathFromBytes(QByteArray::fromStdString(common::joinPath(path, name)));
        }
    }
    for (const std::string &name : folders) {
        // O_NOFOLLOW: a link to a folder is never entered
        const int child =
            ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0) {
            sweep(child, common::joinPath(path, name), removed, false);
        }
    }
    ::closedir(dir);
}

} // namespace

QStringList LinuxLeftoverSweep::removeLeftovers(const QString &folder)
{
    QStringList removed;
    if (folder.isEmpty()) {
        return removed;
    }
    runWatched(
        [&] {
            const QByteArray bytes = pathToBytes(folder);
            const int fd = ::open(bytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) {
                std::string path = bytes.toStdString();
                while (path.size() > 1 && path.back() == '/') {
                    path.pop_back();
                }
                sweep(fd, path, removed, true);
            }
        },
        QStringLiteral("Die Suche nach Resten abgebrochener Sicherungen in %1").arg(folder), m_stall,
        m_stallLimitMs);
    return removed;
}
