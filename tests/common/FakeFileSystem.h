// An in-memory file system: files, folders, modification times and subfolder lists set up by the test; every
// change is recorded, and each operation can be made to fail. Journal entries: "makeDir:", "remove:",
// "write:".
#pragma once

#include "FakeJournal.h"
#include "MyTools/FileSystem.h"

#include <QHash>
#include <QSet>

class FakeFileSystem : public FileSystem {
public:
    bool fileExists(const QString &path) override { return files.contains(path); }
    bool dirExists(const QString &path) override { return dirs.contains(path); }

    Result<> makeDir(const QString &path) override
    {
        journalAdd(journal, QLatin1String("makeDir:") + path);
        madeDirs << path;
        if (dirs.contains(path) || failMakeDir) {
            return Failure{QStringLiteral("Die Datei ist bereits vorhanden")};
        }
        dirs.insert(path);
        return {};
    }

    Result<> removeFile(const QString &path) override
    {
        journalAdd(journal, QLatin1String("remove:") + path);
        if (!files.contains(path) || undeletable.contains(path)) {
            return Failure{QStringLiteral("Zugriff verweigert")};
        }
        files.remove(path);
        removed << path;
        return {};
    }

    Result<QDateTime> modificationTime(const QString &path) override
    {
        if (!files.contains(path) || !mtimes.contains(path)) {
            return Failure{QStringLiteral("Datei oder Verzeichnis nicht gefunden")};
        }
        return mtimes.value(path);
    }

    QStringList subdirectories(const QString &dir) override { return subdirs.value(dir); }

    Result<> writeLines(const QString &path, const QStringList &lines) override
    {
        journalAdd(journal, QLatin1String("write:") + path);
        if (failWrites) {
            return Failure{QStringLiteral("Keine Berechtigung")};
        }
        files.insert(path);
        written.insert(path, lines);
        return {};
    }

    void addFile(const QString &path, const QDateTime &mtime = {})
    {
        files.insert(path);
        if (mtime.isValid()) {
            mtimes.insert(path, mtime);
        }
    }

    QSet<QString> files;
    QSet<QString> dirs;
    QHash<QString, QDateTime> mtimes;
    QHash<QString, QStringList> subdirs; // folder -> names of its first-level subfolders
    QSet<QString> undeletable;
    QHash<QString, QStringList> written; // path -> lines of the last writeLines
    QStringList madeDirs;
    QStringList removed;
    bool failMakeDir = false;
    bool failWrites = false;
    FakeJournal *journal = nullptr;
};
