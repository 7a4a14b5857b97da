// What the steps of one backup run share: the values it reads, the window, the services, the program
// directory and the folder of the run's own files, the values derived at the run's start, the archives
// written so far and the tally of failures and warnings that decides the run's outcome.
#pragma once

#include "MyTools/FileSystem.h"
#include "MyTools/Services.h"
#include "backup/Exclusions.h"
#include "backup/RunValues.h"

#include <QByteArray>
#include <QHash>
#include <QMultiHash>
#include <QString>
#include <optional>

class RunSettings;
class RunView;

struct RunContext {
    // files: the folder of the run's own files; empty: dir, as in a portable copy.
    RunContext(const RunSettings &s, RunView &v, const Services &svc, const QString &dir,
               const QString &files = {})
        : settings(s), view(v), services(svc), progdir(dir), filesDir(files.isEmpty() ? dir : files)
    {
    }

    const RunSettings &settings;
    RunView &view;
    const Services &services;
    QString progdir;  // the companion programs' folder, with one trailing "/"
    QString filesDir; // where "Copylog.txt" and "RoboCopy.dat" go, with one trailing "/"
    QString dt;
    RunFragments fragments;
    QString workstring; // the command line built last
    // Every archive path the run has handed to the archiver, with the folder it packed: two sources whose
    // names give one archive must not update it in turn.
    QHash<QString, QString> archives;
    // The same paths by their folder and the clash key of their name (nameontarget::clashKeyOf), to find the
    // ones a target may take for one without comparing every pair.
    QMultiHash<QByteArray, QString> archivesByClashKey;
    // The targets that lie inside the source being worked on.
    exclusions::Excluded excluded;
    // The device that held target 1 when the run began to write into it.
    std::optional<quint64> target1Device;
    bool failed = false;
    bool warned = false;
    QString problem; // the first line that made the run fail, or else the first that made it warn

    // Count a failure, or a warning, of the step whose line the run log got last.
    void fail();
    void warn();
};
