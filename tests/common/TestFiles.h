// Small file helpers for tests: read a whole file, write one, and the permission bits of a path.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTest>
#include <sys/stat.h>

namespace testfiles {

// The bytes of the file, or "<missing>" when it cannot be read.
inline QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes data to path, replacing it; fails the calling test when that is not possible.
inline void put(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// The permission bits of path, 0 when it does not exist.
inline unsigned modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A copy of the program in dir (mode 0755) for running it as another user, who may not reach the build
// folder (a clone in a private temporary folder); empty when it cannot be made.
inline QString copyExecutable(const QString &program, const QString &dir)
{
    const QString copy = dir + QLatin1Char('/') + QFileInfo(program).fileName();
    QFile::remove(copy);
    if (!QFile::copy(program, copy) ||
        !QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                         QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                         QFileDevice::ExeOther)) {
        return {};
    }
    return copy;
}

} // namespace testfiles
