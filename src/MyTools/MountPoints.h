// Which file systems /etc/fstab names and which are mounted now. A backup disk or share that is not mounted
// leaves its mount point an empty folder on the disk below; a target there would fill that disk and hold a
// backup that is gone once the real one is mounted again.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace mountpoints {

// The mount points of an fstab text: each line's second field, its "\040"-style escapes decoded; comments,
// swap and entries that name no folder ("none") left out.
QStringList configured(QByteArrayView fstab);

// The mount points of a /proc/self/mountinfo text: each line's fifth field, decoded the same way.
QStringList mounted(QByteArrayView mountinfo);

// The deepest configured mount point at or above path that lies deeper than every mounted one at or above
// it: the file system meant to hold path that is not there now. Empty when there is none. Every path
// absolute, clean and with links resolved.
QString missing(const QString &path, const QStringList &configured, const QStringList &mounted);

} // namespace mountpoints
