// The file operations that the run needs, behind one interface so that tests can make them fail.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // True for an existing entry that is not a directory (a link counts by its target).
    virtual bool fileExists(const QString &path) = 0;
    virtual bool dirExists(const QString &path) = 0;
    // Creates one folder level; false when it exists already or cannot be made.
    virtual bool makeDir(const QString &path) = 0;
    virtual bool removeFile(const QString &path) = 0;
    // Last modification in local time; nothing when it cannot be read (for instance the file has vanished).
    virtual std::optional<QDateTime> modificationTime(const QString &path) = 0;
    // Names of the first-level subdirectories of dir, "." and ".." excluded, hidden ones included, links to
    // folders excluded; empty when dir cannot be read.
    virtual QStringList subdirectories(const QString &dir) = 0;
    // Writes the lines as UTF-8, each ended by LF, replacing the file; on failure false and the reason in
    // *error.
    virtual bool writeLines(const QString &path, const QStringList &lines, QString *error) = 0;
};
