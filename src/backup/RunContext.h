// What the steps of one backup run share: the values it reads, the window, the services, the program
// directory and the folder of the run's own files, the values derived at the run's start and the tally of
// failures and warnings that decides the run's outcome.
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
    QString progdir;  // the companion programs' folder, with one trailing "/"
    QString filesDir; // where "Copylog.txt" and "RoboCopy.dat" go, with one trailing "/"
    QString dt;
    RunFragments fragments;
    QString workstring; // the command line built last
    bool failed = false;
    bool warned = false;
    QString problem; // the first line that made the run fail or warn

    // Count a failure, or a warning, of the step whose line the run log got last.
    void fail();
    void warn();
};
