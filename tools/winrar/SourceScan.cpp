#include "winrar/SourceScan.h"

#include "common/JoinPath.h"
#include "common/NameMask.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace winrar {
namespace {

struct DirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};

// The names in a folder, sorted, or the errno of the failure.
int listFolder(const std::string &path, std::vector<std::string> &names)
{
    std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
    if (!dir) {
        return errno;
    }
    errno = 0;
    while (const dirent *entry = readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
        errno = 0;
    }
    if (errno != 0) {
        return errno;
    }
    std::sort(names.begin(), names.end());
    return 0;
}

using common::joinPath;

class Walker {
public:
    Walker(const ScanRequest &request, ScanResult &result) : m_request(request), m_result(result) {}

    // Lists one folder; prefix is its entry-name prefix ("" for the source folder itself).
    void walk(const std::string &path, const std::string &prefix)
    {
        std::vector<std::string> names;
        if (const int error = listFolder(path, names); error != 0) {
            m_result.unreadable.push_back({path, error});
            m_result.unreadableNames.push_back(prefix);
            return;
        }
        if (names.empty() && !prefix.empty() && m_request.recurse) {
            const std::string folderName = prefix.substr(0, prefix.size() - 1);
            if (namemask::matchesMask(m_request.mask, folderName.substr(folderName.rfind('/') + 1))) {
                addItem(SourceItem::Folder, path, prefix);
            }
        }
        for (const std::string &name : names) {
            if (m_request.cancel != nullptr && m_request.cancel->load()) {
                m_result.cancelled = true;
                return;
            }
            visit(joinPath(path, name), prefix + name, name);
        }
    }

private:
    void visit(const std::string &path, const std::string &entryName, const std::string &name)
    {
        if (lstat(path.c_str(), &m_stat) != 0) {
            if (errno != ENOENT) { // vanished since the listing: nothing to select
                m_result.unreadable.push_back({path, errno});
                m_result.unreadableNames.push_back(entryName);
            }
            return;
        }
        const auto id = std::make_pair(m_stat.st_dev, m_stat.st_ino);
        if (std::find(m_request.excluded.begin(), m_request.excluded.end(), id) != m_request.excluded.end() ||
            std::any_of(m_request.excludedNames.begin(), m_request.excludedNames.end(),
                        [&name](const std::string &mask) { return namemask::matchesMask(mask, name); })) {
            return;
        }
        if (S_ISDIR(m_stat.st_mode)) {
            if (m_request.recurse) {
                walk(path, entryName + "/");
            }
        } else if (!namemask::matchesMask(m_request.mask, name)) {
            return;
        } else if (S_ISREG(m_stat.st_mode)) {
            addItem(SourceItem::File, path, entryName);
        } else if (S_ISLNK(m_stat.st_mode)) {
            addLink(path, entryName);
        } else {
            m_result.skipped.push_back(path);
        }
    }

    void addItem(SourceItem::Kind kind, const std::string &path, const std::string &entryName,
                 std::string_view linkTarget = {})
    {
        if (kind == SourceItem::Folder && lstat(path.c_str(), &m_stat) != 0) {
            return;
        }
        SourceItem item;
        item.kind = kind;
        item.nameAt = m_result.arena.size();
        item.nameLength = static_cast<std::uint32_t>(entryName.size());
        item.size = kind == SourceItem::File ? static_cast<std::uint64_t>(m_stat.st_size) : linkTarget.size();
        item.mtime = m_stat.st_mtim.tv_sec;
        item.mode = m_stat.st_mode;
        m_result.arena.append(entryName);
        m_result.arena.append(linkTarget);
        m_result.items.push_back(item);
    }

    void addLink(const std::string &path, const std::string &entryName)
    {
        std::string target(static_cast<std::size_t>(m_stat.st_size > 0 ? m_stat.st_size : 255) + 1, '\0');
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            m_result.unreadable.push_back({path, errno});
            m_result.unreadableNames.push_back(entryName);
            return;
        }
        target.resize(static_cast<std::size_t>(length));
        addItem(SourceItem::Link, path, entryName, target);
    }

    const ScanRequest &m_request;
    ScanResult &m_result;
    struct stat m_stat {};
};

} // namespace

std::string ScanResult::pathOf(const SourceItem &item) const
{
    std::string_view name = nameOf(item);
    if (item.kind == SourceItem::Folder) {
        name.remove_suffix(1);
    }
    return joinPath(folder, std::string(name));
}

ScanResult scanSource(const ScanRequest &request)
{
    ScanResult result;
    result.folder = request.folder;
    struct stat folderStat {};
    if (stat(request.folder.c_str(), &folderStat) != 0) {
        result.folderError = errno;
        return result;
    }
    if (!S_ISDIR(folderStat.st_mode)) {
        result.folderError = ENOTDIR;
        return result;
    }
    std::vector<std::string> probe;
    if (const int error = listFolder(request.folder, probe); error != 0) {
        result.folderError = error;
        return result;
    }
    Walker(request, result).walk(request.folder, "");
    return result;
}

} // namespace winrar
