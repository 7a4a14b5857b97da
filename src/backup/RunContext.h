// What the steps of one backup run share: the values it reads, the window, the services, the program
// directory, the values derived at the run's start, the archives written so far and the tally of failures and
// warnings that decides the run's outcome.
#pragma once

#include "MyTools/Services.h"
#include "backup/Exclusions.h"
#include "backup/RunValues.h"

#include <QHash>
#include <QString>

class RunSettings;
class RunView;

struct RunContext {
    RunContext(const RunSettings &s, RunView &v, const Services &svc, const QString &dir)
        : settings(s), view(v), services(svc), progdir(dir)
    {
    }

    const RunSettings &settings;
    RunView &view;
    const Services &services;
    QString progdir; // with one trailing "/"
    QString dt;
    RunFragments fragments;
    QString workstring; // the command line built last
    // Every archive path the run has handed to the archiver, with the folder it packed: two sources whose
    // names give one archive must not update it in turn.
    QHash<QString, QString> archives;
    // The targets that lie inside the source being worked on.
    exclusions::Excluded excluded;
    bool failed = false;
    bool warned = false;
};
