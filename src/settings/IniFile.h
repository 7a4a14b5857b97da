// The settings file: a plain INI text read once when the object is made, changed in memory by each write and
// put on disk by one atomic commit (temporary file in the same folder, flushed to disk, renamed over the old
// one).
#pragma once

#include "settings/SettingsStore.h"

#include <QByteArray>
#include <QList>

class IniFile : public SettingsStore {
public:
    // Reads path now. A missing file reads as empty; a file that exists but cannot be read reads as empty
    // too, and commit() then refuses to replace it.
    explicit IniFile(const QString &path);

    QString path() const { return m_path; }
    // Why a file that exists could not be read; empty when it was read or is missing.
    QString readFailure() const { return m_readFailure; }

    QString readString(const QString &section, const QString &key, const QString &def) override;
    // False for a section or key name that cannot be stored (empty, or holding "=", "]" or a line break) and
    // for a value with a line break; the file is left as it was in memory.
    bool writeString(const QString &section, const QString &key, const QString &value) override;
    // Writes UTF-8 without byte-order mark, lines ended by LF. Untouched lines keep their bytes (behind a
    // UTF-8 mark when their first bytes would read as one).
    bool commit() override;

private:
    struct Line {
        QByteArray raw; // what commit() writes for this line, without its line end
        QString text;   // the decoded line, for lookups
    };

    struct Place {
        qsizetype keyLine = -1;    // the first line holding the key in a section of that name
        qsizetype sectionEnd = -1; // after the last entry of the first section of that name; -1 without one
    };

    void load();
    Place locate(const QString &section, const QString &key) const;

    QString m_path;
    QList<Line> m_lines;
    QString m_readFailure; // also keeps commit() from replacing the file
};
