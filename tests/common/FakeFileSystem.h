// An in-memory file system held to the behaviour of LinuxFileSystem (tst_ServiceContract): files and folders
// set up by the test, paths compared after QDir::cleanPath (a trailing "/" names a folder only), a folder
// made only in an existing one. Every change is recorded, and writing and making folders can be made to fail.
// A file added without a time has one that cannot be read. Journal entries: "makeDir:", "remove:", "write:".
#pragma once

#include "FakeJournal.h"
#include "MyTools/FileSystem.h"

#include <QDir>
#include <QHash>
#include <QSet>

class FakeFileSystem : public FileSystem {
public:
    FakeFileSystem() { m_entries.insert(QStringLiteral("/"), Entry{true, {}, 0}); }

    // One entry below a folder, for the search and the copy that work on this file system.
    struct Child {
        QString name;
        bool isDir = false;
    };

    // Setup, not journaled: a file (replacing one of that name) or a folder, each with the folders above it.
    void addFile(const QString &path, const QDateTime &mtime = {})
    {
        addDir(parentOf(key(path)));
        m_entries.insert(key(path), Entry{false, mtime, ++m_serial});
    }
    void addDir(const QString &path)
    {
        const QString k = key(path);
        if (k.isEmpty() || m_entries.contains(k)) {
            return;
        }
        if (k != QLatin1String("/")) {
            addDir(parentOf(k));
        }
        m_entries.insert(k, Entry{true, {}, ++m_serial});
    }
    // Removes an entry and everything below it (setup, not journaled); the root stays.
    void erase(const QString &path)
    {
        const QString k = key(path);
        if (k.isEmpty()) {
            return;
        }
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            const bool gone = (it.key() == k && k != QLatin1String("/")) || isBelow(it.key(), k);
            it = gone ? m_entries.erase(it) : std::next(it);
        }
    }

    bool hasFile(const QString &path) const { return kindOf(path) == Kind::File; }
    bool hasDir(const QString &path) const { return kindOf(path) == Kind::Dir; }
    // The entries directly in dir, in the order they were made.
    QList<Child> children(const QString &dir) const
    {
        const QString k = key(dir);
        QList<std::pair<qint64, Child>> found;
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
            if (it.key() != k && parentOf(it.key()) == k) {
                found.append({it->serial, Child{it.key().mid(it.key().lastIndexOf(u'/') + 1), it->isDir}});
            }
        }
        std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        QList<Child> out;
        for (const auto &entry : found) {
            out << entry.second;
        }
        return out;
    }

    bool fileExists(const QString &path) override { return hasFile(path); }
    bool dirExists(const QString &path) override { return hasDir(path); }

    Result<> makeDir(const QString &path) override
    {
        journalAdd(journal, QLatin1String("makeDir:") + path);
        madeDirs << path;
        const QString k = key(path);
        if (failMakeDir) {
            return Failure{QStringLiteral("Zugriff verweigert")};
        }
        if (k.isEmpty() || !hasDir(parentOf(k))) {
            return missing();
        }
        if (m_entries.contains(k)) {
            return Failure{QStringLiteral("Die Datei ist bereits vorhanden")};
        }
        m_entries.insert(k, Entry{true, {}, ++m_serial});
        return {};
    }

    Result<> removeFile(const QString &path) override
    {
        journalAdd(journal, QLatin1String("remove:") + path);
        if (hasDir(path)) {
            return Failure{QStringLiteral("Ist ein Verzeichnis")};
        }
        if (!hasFile(path)) {
            return missing();
        }
        if (undeletable.contains(path)) {
            return Failure{QStringLiteral("Zugriff verweigert")};
        }
        m_entries.remove(key(path));
        removed << path;
        return {};
    }

    Result<QDateTime> modificationTime(const QString &path) override
    {
        if (kindOf(path) == Kind::None) {
            return missing();
        }
        const QDateTime time = m_entries.value(key(path)).mtime;
        if (!time.isValid()) {
            return Failure{QStringLiteral("Ein-/Ausgabefehler")};
        }
        return time;
    }

    bool isEmptyFolder(const QString &dir) override { return hasDir(dir) && children(dir).isEmpty(); }

    QStringList subdirectories(const QString &dir) override
    {
        QStringList names;
        if (hasDir(dir)) {
            for (const Child &child : children(dir)) {
                if (child.isDir) {
                    names << child.name;
                }
            }
        }
        return names;
    }

    bool takenForOne(const QString &path, const QString &other) override
    {
        probed << other;
        const QString a = key(path), b = key(other);
        if (a.isEmpty() || b.isEmpty() || parentOf(a) != parentOf(b) || !hasDir(parentOf(a))) {
            return false;
        }
        return a.compare(b, namesIgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
    }

    SharedEntries sharedEntries(const QString &one, const QString &other, bool subDirs,
                                const QStringList &skip) override
    {
        const QString a = key(one), b = key(other);
        QList<std::pair<qint64, QString>> found;
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
            if (it->isDir || !isBelow(it.key(), a)) {
                continue;
            }
            const QString rel = it.key().mid(a == QLatin1String("/") ? 1 : a.size() + 1);
            if ((subDirs || !rel.contains(u'/')) && hasFile(b + u'/' + rel) && !skips(rel, a, b, skip)) {
                found.append({it->serial, rel});
            }
        }
        std::sort(found.begin(), found.end());
        SharedEntries shared;
        for (const auto &entry : found) {
            if (++shared.count <= SharedEntries::kFirst) {
                shared.first << entry.second;
            }
        }
        return shared;
    }

    // No links here: the clean absolute path.
    QString resolvedPath(const QString &path) override
    {
        return QDir::cleanPath(QDir(QStringLiteral("/")).absoluteFilePath(path));
    }

    Result<quint64> folderDevice(const QString &path) override
    {
        if (!hasDir(path)) {
            return missing();
        }
        const QString clean = resolvedPath(path);
        QString deepest;
        for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
            if ((clean == it.key() || clean.startsWith(it.key() + u'/')) &&
                it.key().size() > deepest.size()) {
                deepest = it.key();
            }
        }
        return deepest.isEmpty() ? quint64(1) : devices.value(deepest);
    }

    QString unmountedMountPoint(const QString &path) override
    {
        const QString clean = resolvedPath(path);
        QString deepest;
        for (const QString &point : unmounted) {
            if ((clean == point || clean.startsWith(point + u'/')) && point.size() > deepest.size()) {
                deepest = point;
            }
        }
        return deepest;
    }

    Result<> writeUtf8Lines(const QString &path, const Utf8LineFeed &feed) override
    {
        journalAdd(journal, QLatin1String("write:") + path);
        if (failWrites) {
            return Failure{QStringLiteral("Keine Berechtigung")};
        }
        if (hasDir(path)) {
            return Failure{QStringLiteral("Ist ein Verzeichnis")};
        }
        if (!hasDir(parentOf(key(path)))) {
            return missing();
        }
        QStringList lines;
        feed([&lines](QByteArrayView line) { lines << QString::fromUtf8(line); });
        m_entries.insert(key(path), Entry{false, {}, ++m_serial});
        written.insert(path, lines);
        return {};
    }

    QSet<QString> undeletable;
    QHash<QString, QStringList> written; // path -> lines of the last writeLines
    QStringList madeDirs;
    QStringList removed;
    QStringList probed;              // the second path of each takenForOne
    QStringList unmounted;           // mount points of /etc/fstab that are not mounted now
    QHash<QString, quint64> devices; // mount points and the device of what lies below them; elsewhere 1
    bool namesIgnoreCase = false;    // takenForOne as on exFAT (the other calls still compare exactly)
    bool failMakeDir = false;
    bool failWrites = false;
    FakeJournal *journal = nullptr;

private:
    enum class Kind { None, File, Dir };
    struct Entry {
        bool isDir = false;
        QDateTime mtime;
        qint64 serial = 0; // the order of making, which a folder listing keeps
    };

    static QString key(const QString &path) { return path.isEmpty() ? QString() : QDir::cleanPath(path); }
    static QString parentOf(const QString &k)
    {
        const qsizetype slash = k.lastIndexOf(u'/');
        return slash <= 0 ? QStringLiteral("/") : k.left(slash);
    }
    static bool isBelow(const QString &k, const QString &dir)
    {
        return dir == QLatin1String("/") ? k != dir : k.startsWith(dir + u'/');
    }
    // True when a folder on the way to rel, below a or b, is one of skip.
    static bool skips(const QString &rel, const QString &a, const QString &b, const QStringList &skip)
    {
        for (qsizetype slash = rel.indexOf(u'/'); slash >= 0; slash = rel.indexOf(u'/', slash + 1)) {
            for (const QString &folder : skip) {
                if (key(folder) == key(a + u'/' + rel.left(slash)) ||
                    key(folder) == key(b + u'/' + rel.left(slash))) {
                    return true;
                }
            }
        }
        return false;
    }
    static Failure missing() { return Failure{QStringLiteral("Datei oder Verzeichnis nicht gefunden")}; }

    Kind kindOf(const QString &path) const
    {
        const auto it = m_entries.constFind(key(path));
        if (path.isEmpty() || it == m_entries.cend()) {
            return Kind::None;
        }
        if (!it->isDir && path.endsWith(u'/')) {
            return Kind::None; // as stat fails on "file/"
        }
        return it->isDir ? Kind::Dir : Kind::File;
    }

    QHash<QString, Entry> m_entries;
    qint64 m_serial = 0;
};
