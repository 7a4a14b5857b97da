// Whole-file writes that reach their final name only complete: the data goes to a temporary file in the same
// folder, is flushed to disk and then renamed (or linked) into place. A failure anywhere leaves what was
// there.
#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at path (or creates it) with data. An existing file keeps its permission bits; a new one
// gets 0666 less the umask. A symbolic link at path is followed, so the file it names is replaced. On failure
// false, the reason (the system's error text) in *error, and the old file unchanged.
bool replaceFileAtomically(const QString &path, const QByteArray &data, QString *error);

// Creates the file at path with data and the given permission bits; never replaces an existing file (that
// fails with "File exists"). On failure false, the reason in *error, and nothing left under path.
bool createFileAtomically(const QString &path, const QByteArray &data, unsigned mode, QString *error);
