// What the tests that start svchelper ask about its processes: whether one still runs, and the process ids it
// wrote into a file (one a line: itself, then its child).
#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <sys/types.h>

namespace processprobe {

// Alive means running: a process that is gone or a zombie is not.
inline bool alive(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text[close + 2] != 'Z';
}

inline QList<pid_t> readPids(const QString &path)
{
    QFile file(path);
    QList<pid_t> pids;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty()) {
                pids << line.toInt();
            }
        }
    }
    return pids;
}

} // namespace processprobe
