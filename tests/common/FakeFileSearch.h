// The file search over a FakeFileSystem, held to the behaviour of LinuxFileSearch (tst_ServiceContract):
// depth first, a folder's files (in the order they were made) before its subfolders, names matched by the
// shared name masks, folders whose name begins with "." not searched. Each search is recorded. Journal entry:
// "FindFiles:<dir>".
#pragma once

#include "FakeFileSystem.h"
#include "FakeJournal.h"
#include "MyTools/FileSearch.h"
#include "common/NameMask.h"

#include <QList>
#include <utility>

class FakeFileSearch : public FileSearch {
public:
    explicit FakeFileSearch(FakeFileSystem &fs) : m_fs(fs) {}

    void FindFiles(QStringList &filesList, const QString &startDir, const QString &fileMask) override
    {
        calls.append({startDir, fileMask});
        journalAdd(journal, QLatin1String("FindFiles:") + startDir);
        if (!startDir.isEmpty()) {
            search(filesList, startDir, fileMask);
        }
        filesList << vanished;
    }

    // Paths the search reports after what it found, as if they were deleted before anyone read them.
    QStringList vanished;
    QList<std::pair<QString, QString>> calls; // start folder, mask
    FakeJournal *journal = nullptr;

private:
    void search(QStringList &filesList, const QString &dir, const QString &fileMask)
    {
        if (!m_fs.hasDir(dir)) {
            return;
        }
        const QString prefix = dir.endsWith(u'/') ? dir : dir + u'/';
        QStringList folders;
        for (const FakeFileSystem::Child &child : m_fs.children(dir)) {
            if (!child.isDir && namemask::matchesMask(fileMask.toStdString(), child.name.toStdString())) {
                filesList << prefix + child.name;
            } else if (child.isDir && !child.name.startsWith(u'.')) {
                folders << prefix + child.name;
            }
        }
        for (const QString &folder : folders) {
            search(filesList, folder, fileMask);
        }
    }

    FakeFileSystem &m_fs;
};
