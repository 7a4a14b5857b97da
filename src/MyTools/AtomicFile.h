// Whole-file writes that reach their final name only complete: the data goes to a temporary file in the same
// folder, is flushed to disk and then renamed (or linked) into place. A failure anywhere leaves what was
// there.
#pragma once

#include "MyTools/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>

// Takes the next piece of a file's content. After a failed write the rest is ignored (the call fails anyway).
using ByteSink = std::function<void(QByteArrayView piece)>;
// Produces a file's content piece by piece, for content too large to hold at once.
using ByteFeed = std::function<void(const ByteSink &sink)>;

// Replaces the file at path (or creates it) with data. An existing file keeps its permission bits; a new one
// gets 0666 less the umask. A symbolic link at path is followed, so the file it names is replaced. On failure
// the old file is unchanged.
Result<> replaceFileAtomically(const QString &path, const QByteArray &data);
Result<> replaceFileAtomically(const QString &path, const ByteFeed &content);

// Creates the file at path with data and the given permission bits; never replaces an existing file (that
// fails with the text for EEXIST). On failure nothing is left under path.
Result<> createFileAtomically(const QString &path, const QByteArray &data, unsigned mode);
