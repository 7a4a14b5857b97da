// Lines handed out one at a time: a run log may hold a line for each of a million files, too many to copy
// whole. Calling a feed gives each line to `take`, in order.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>

using LineFeed = std::function<void(const std::function<void(const QString &line)> &take)>;

// The same with each line as its UTF-8 bytes, where they are at hand already (the run log's spool): a million
// lines are then written without being decoded and encoded again.
using Utf8LineFeed = std::function<void(const std::function<void(QByteArrayView line)> &take)>;

// The feed of a list that is at hand.
inline LineFeed feedOf(const QStringList &lines)
{
    return [&lines](const std::function<void(const QString &)> &take) {
        for (const QString &line : lines) {
            take(line);
        }
    };
}

// A feed of text as a feed of UTF-8 bytes, each line encoded as it passes.
inline Utf8LineFeed utf8FeedOf(const LineFeed &lines)
{
    return [&lines](const std::function<void(QByteArrayView)> &take) {
        lines([&take](const QString &line) { take(line.toUtf8()); });
    };
}
