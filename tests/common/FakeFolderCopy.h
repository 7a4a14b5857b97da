// A folder copy that copies nothing: records each call and returns `result`. Journal entry: "CopyDir:<from>
// <to>".
#pragma once

#include "FakeJournal.h"
#include "MyTools/FolderCopy.h"

#include <QList>
#include <utility>

class FakeFolderCopy : public FolderCopy {
public:
    Result<> CopyDir(const QString &fromDir, const QString &toDir) override
    {
        calls.append({fromDir, toDir});
        journalAdd(journal, QLatin1String("CopyDir:") + fromDir + QLatin1Char(' ') + toDir);
        if (!result) {
            return Failure{QStringLiteral("Zugriff verweigert")};
        }
        return {};
    }

    QList<std::pair<QString, QString>> calls;
    bool result = true;
    FakeJournal *journal = nullptr;
};
