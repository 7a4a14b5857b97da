// The clean-up of interrupted copies within a FakeFileSystem, held to the behaviour of LinuxLeftoverSweep
// (tst_ServiceContract): the files a test marks as left over are removed when a sweep reaches them,
// everything else stays. Journal entry: "sweep:<folder>".
#pragma once

#include "FakeFileSystem.h"
#include "FakeJournal.h"
#include "MyTools/LeftoverSweep.h"

class FakeLeftoverSweep : public LeftoverSweep {
public:
    explicit FakeLeftoverSweep(FakeFileSystem &fs) : m_fs(fs) {}

    // A file that an interrupted copy left, made in the file system.
    void addLeftover(const QString &path)
    {
        m_fs.addFile(path);
        m_leftovers << QDir::cleanPath(path);
    }

    QStringList removeLeftovers(const QString &folder) override
    {
        journalAdd(journal, QLatin1String("sweep:") + folder);
        const QString root = QDir::cleanPath(folder);
        QStringList removed;
        for (const QString &path : std::as_const(m_leftovers)) {
            if ((path.startsWith(root + QLatin1Char('/')) || root == QLatin1String("/")) &&
                m_fs.hasFile(path)) {
                m_fs.erase(path);
                removed << path;
            }
        }
        for (const QString &path : std::as_const(removed)) {
            m_leftovers.removeAll(path);
        }
        return removed;
    }

    FakeJournal *journal = nullptr;

private:
    FakeFileSystem &m_fs;
    QStringList m_leftovers;
};
