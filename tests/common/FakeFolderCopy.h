// The copy into target 2 within a FakeFileSystem, held to the behaviour of LinuxFolderCopy
// (tst_ServiceContract): the content of one folder into another, folders made as needed, times kept, never
// into itself, an entry in the way of a folder (or a folder in the way of a file) a failure while the rest is
// copied. Each call is recorded; `result = false` makes the next calls fail without copying. Journal entry:
// "CopyDir:<from> <to>".
#pragma once

#include "FakeFileSystem.h"
#include "FakeJournal.h"
#include "MyTools/FolderCopy.h"

#include <QFileInfo>
#include <QList>
#include <utility>

class FakeFolderCopy : public FolderCopy {
public:
    explicit FakeFolderCopy(FakeFileSystem &fs) : m_fs(fs) {}

    Result<> CopyDir(const QString &fromDir, const QString &toDir) override
    {
        calls.append({fromDir, toDir});
        journalAdd(journal, QLatin1String("CopyDir:") + fromDir + QLatin1Char(' ') + toDir);
        if (!result) {
            return Failure{QStringLiteral("Zugriff verweigert")};
        }
        if (!m_fs.hasDir(fromDir) || toDir.isEmpty()) {
            return Failure{fromDir + QStringLiteral(": Ein Teil des Pfades ist kein Verzeichnis")};
        }
        const QString from = QDir::cleanPath(fromDir);
        const QString to = QDir::cleanPath(toDir);
        if (to == from || to.startsWith(from == QLatin1String("/") ? from : from + u'/')) {
            return Failure{toDir + QStringLiteral(" liegt in ") + fromDir};
        }
        bool ok = makePath(to);
        if (ok) {
            ok = copyContent(from, to);
        }
        if (!ok) {
            return Failure{toDir + QStringLiteral(": Ein Teil des Pfades ist kein Verzeichnis")};
        }
        return {};
    }

    QList<std::pair<QString, QString>> calls;
    bool result = true;
    FakeJournal *journal = nullptr;

private:
    bool makePath(const QString &dir)
    {
        for (QString at = dir; at != QLatin1String("/"); at = QFileInfo(at).path()) {
            if (m_fs.hasFile(at)) {
                return false;
            }
        }
        m_fs.addDir(dir);
        return true;
    }

    bool copyContent(const QString &from, const QString &to)
    {
        bool ok = true;
        for (const FakeFileSystem::Child &child : m_fs.children(from)) {
            const QString src = from + u'/' + child.name;
            const QString dst = to + u'/' + child.name;
            if (child.isDir && m_fs.hasFile(dst)) {
                ok = false;
            } else if (child.isDir) {
                m_fs.addDir(dst);
                ok = copyContent(src, dst) && ok;
            } else if (m_fs.hasDir(dst)) {
                ok = false;
            } else {
                const Result<QDateTime> time = m_fs.modificationTime(src);
                m_fs.addFile(dst, time ? *time : QDateTime());
            }
        }
        return ok;
    }

    FakeFileSystem &m_fs;
};
