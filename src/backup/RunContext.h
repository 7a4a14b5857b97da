// What the steps of one backup run share: the values it reads, the window, the services, the program
// directory, the values derived at the run's start and the tally of failures and warnings that decides the
// run's outcome.
#pragma once

#include "MyTools/Services.h"
#include "backup/RunValues.h"

#include <QString>

class RunSettings;
class RunView;

struct RunContext {
    const RunSettings &settings;
    RunView &view;
    const Services &services;
    QString progdir; // with one trailing "/"
    QString dt;
    RunFragments fragments;
    QString workstring; // the command line built last
    bool failed = false;
    bool warned = false;
};
