// A file search that hands out a fixed list of paths and records each search. Journal entry:
// "FindFiles:<dir>".
#pragma once

#include "FakeJournal.h"
#include "MyTools/FileSearch.h"

#include <QList>
#include <utility>

class FakeFileSearch : public FileSearch {
public:
    void FindFiles(QStringList &filesList, const QString &startDir, const QString &fileMask) override
    {
        calls.append({startDir, fileMask});
        journalAdd(journal, QLatin1String("FindFiles:") + startDir);
        filesList << found;
    }

    QStringList found;
    QList<std::pair<QString, QString>> calls; // start folder, mask
    FakeJournal *journal = nullptr;
};
