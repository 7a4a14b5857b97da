// A progress listener that notes each record as its text and each end as "end".
#pragma once

#include "MyTools/ProgressListener.h"

#include <QString>
#include <QStringList>

class RecordingProgress : public ProgressListener {
public:
    void progress(const progress::Record &record) override
    {
        events << QString::fromStdString(progress::format(record)).trimmed();
    }
    void progressEnded() override { events << QStringLiteral("end"); }

    QStringList events;
};
