/*
 * Lists the files below a start folder whose names match a mask, reading each folder with readdir
 * and telling entry kinds from d_type, with lstat and stat only for links and unknown types. A
 * folder's matching files are listed before its subfolders are searched, and its handle is closed
 * before that descent, so only one folder is open at a time. FindFiles hands the whole search to
 * runWatched with a stall message naming the start folder.
 */
#include "MyTools/LinuxFileSearch.h"

#include "MyTools/PathBytes.h"
#include "common/NameMask.h"

#include <dirent.h>
#include <sys/stat.h>

namespace {

enum class Kind { File, Folder, Other };

// What an entry is for the search: links count by their target, except that a link to a folder is neither.
Kind kindOf(const QByteArray &path, unsigned char type)
{
    // d_type answers without a system call for most entries; DT_LNK, DT_UNKNOWN and the rest fall
    // through to lstat.
    if (type == DT_REG) {
        return Kind::File;
    }
    if (type == DT_DIR) {
        return Kind::Folder;
    }
    struct stat st {};
    // An entry that vanished or cannot be read is Other: neither listed nor searched.
    if (::lstat(path.constData(), &st) != 0) {
        return Kind::Other;
    }
    if (S_ISDIR(st.st_mode)) {
        return Kind::Folder;
    }
    if (S_ISLNK(st.st_mode)) {
        // A link is a file only when its target exists and is not a folder; a dangling link is
        // Other too.
        return ::stat(path.constData(), &st) == 0 && !S_ISDIR(st.st_mode) ? Kind::File : Kind::Other;
    }
    // Devices, pipes and sockets count as files, so a mask can list them.
    return Kind::File;
}

void search(QStringList &filesList, const QString &dir, const QString &fileMask)
{
    const QString prefix = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    const QByteArray prefixBytes = pathToBytes(prefix);
    DIR *handle = ::opendir(prefixBytes.constData());
    if (handle == nullptr) {
        return;
    }
    QStringList folders;
    while (const dirent *entry = ::readdir(handle)) {
        const QByteArray nameBytes(entry->d_name);
        if (nameBytes == "." || nameBytes == "..") {
            continue;
        }
        const QString name = pathFromBytes(nameBytes);
        const Kind kind = kindOf(prefixBytes + nameBytes, entry->d_type);
        if (kind == Kind::File && matchesMask(name, fileMask)) {
            filesList << prefix + name;
        } else if (kind == Kind::Folder && !name.startsWith(QLatin1Char('.'))) {
            folders << prefix + name;
        }
    }
    ::closedir(handle);
    for (const QString &folder : folders) {
        search(filesList, folder, fileMask);
    }
}

} // namespace

bool matchesMask(const QString &name, const QString &mask)
{
    // Both go to namemask as path bytes, so a name that is not UTF-8 is matched as it lies on
    // disk.
    return namemask::matchesMask(pathToBytes(mask).toStdString(), pathToBytes(name).toStdString());
}

void LinuxFileSearch::FindFiles(QStringList &filesList, const QString &startDir, const QString &fileMask)
{
    // An empty startDir leaves filesList as it was.
    if (!startDir.isEmpty()) {
        runWatched([&] { search(filesList, startDir, fileMask); },
                   QStringLiteral("Die Suche in %1").arg(startDir), m_stall, m_stallLimitMs);
    }
}
