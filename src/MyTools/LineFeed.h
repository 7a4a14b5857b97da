// Lines handed out one at a time: a run log may hold a line for each of a million files, too many to copy
// whole. Calling a feed gives each line to `take`, in order.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

using LineFeed = std::function<void(const std::function<void(const QString &line)> &take)>;

// The feed of a list that is at hand.
inline LineFeed feedOf(const QStringList &lines)
{
    return [&lines](const std::function<void(const QString &)> &take) {
        for (const QString &line : lines) {
            take(line);
        }
    };
}
