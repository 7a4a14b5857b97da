// A stall listener that notes each stall as "stalled PROGRAM" and each end of one as "resumed PROGRAM", and
// the silences told.
#pragma once

#include "MyTools/StallListener.h"

#include <QList>
#include <QStringList>

class RecordingStall : public StallListener {
public:
    void stalled(const QString &program, qint64 silentSeconds) override
    {
        events << QStringLiteral("stalled ") + program;
        silences << silentSeconds;
    }
    void resumed(const QString &program, qint64 silentSeconds) override
    {
        events << QStringLiteral("resumed ") + program;
        silences << silentSeconds;
    }

    QStringList events;
    QList<qint64> silences;
};
