// What the tests that start processes ask about them: whether one still runs, the process ids svchelper wrote
// into a file (one a line: itself, then its child), and the id of a process that has ended.
#pragma once

#include <QFile>
#include <QList>
#include <QProcess>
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

// The id of a process that has ended and been reaped: what a killed writer leaves in its file names.
inline pid_t endedProcessId()
{
    QProcess shell;
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    shell.waitForFinished();
    return static_cast<pid_t>(shell.readAllStandardOutput().trimmed().toInt());
}

} // namespace processprobe
