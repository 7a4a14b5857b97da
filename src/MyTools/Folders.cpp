/*
 * Answers folder questions with POSIX calls on the path's bytes (pathToBytes, pathFromBytes), so
 * names that are not UTF-8 keep their bytes. answersAsFolder runs isFolder through answerWithin,
 * so a share that stopped answering holds the caller for at most kAnswerWait.
 */
#include "MyTools/Folders.h"

#include "MyTools/AnswerAside.h"
#include "MyTools/PathBytes.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace folders {

QString currentFolder()
{
    char cwd[PATH_MAX];
    // getcwd fails, for instance, for a path longer than PATH_MAX.
    return ::getcwd(cwd, sizeof cwd) != nullptr ? pathFromBytes(cwd) : QString();
}

QString absolutePath(const QString &path)
{
    if (path.startsWith(QLatin1Char('/'))) {
        return path;
    }
    const QString cwd = currentFolder();
    // A cwd ending in "/", as the root, gives "/x" rather than "//x".
    return cwd.endsWith(QLatin1Char('/')) ? cwd + path : cwd + QLatin1Char('/') + path;
}

bool isFolder(const QString &path)
{
    struct stat st {};
    return !path.isEmpty() && ::stat(pathToBytes(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool answersAsFolder(const QString &path)
{
    // No value within the wait counts as false; the thread goes on alone.
    return answerWithin<bool>(kAnswerWait, [path] { return isFolder(path); }).value_or(false);
}

QStringList folderNames(const QString &dir, LinksToFolders links)
{
    QStringList names;
    const QByteArray prefix = pathToBytes(dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'));
    // An empty dir would make the prefix "/" and list the root, so it is refused.
    DIR *handle = dir.isEmpty() ? nullptr : ::opendir(prefix.constData());
    if (handle == nullptr) {
        return names;
    }
    while (const dirent *entry = ::readdir(handle)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        bool isFolder = entry->d_type == DT_DIR;
        // DT_UNKNOWN, from file systems that do not fill d_type, needs a stat. With Left, lstat
        // reports a link as a link, never as a folder; with Counted, stat follows it.
        if (entry->d_type == DT_UNKNOWN || (entry->d_type == DT_LNK && links == LinksToFolders::Counted)) {
            struct stat st {};
            const QByteArray path = prefix + name;
            const int rc = links == LinksToFolders::Counted ? ::stat(path.constData(), &st)
                                                            : ::lstat(path.constData(), &st);
            isFolder = rc == 0 && S_ISDIR(st.st_mode);
        }
        if (isFolder) {
            names << pathFromBytes(name);
        }
    }
    ::closedir(handle);
    return names;
}

Result<> makeFolder(const QString &dir)
{
    if (dir.isEmpty() || ::mkdir(pathToBytes(dir).constData(), 0777) != 0) {
        // An empty name fails with ENOENT without asking mkdir.
        return systemFailure(dir.isEmpty() ? ENOENT : errno);
    }
    return {};
}

} // namespace folders
