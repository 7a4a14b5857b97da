// The program's own command line: the window, or one run without a window, with an optional settings file.
#pragma once

#include <QString>
#include <QStringList>

struct ProgramOptions {
    enum class Mode { Window, Run, Help, Version, Error };
    Mode mode = Mode::Window;
    QString settingsFile; // empty: the default one (OwnFolders::settingsFile)
    QString error;        // for Mode::Error, German, one line
};

// args without the program name.
ProgramOptions parseProgramOptions(const QStringList &args);

// The text of --help.
QString programUsage();

// Exit statuses of the program.
namespace ExitStatus {
constexpr int Ok = 0;         // every step succeeded
constexpr int StepFailed = 1; // the run reached its end, but a step failed or warned
constexpr int EndedEarly = 2; // pre-check, missing source, refused archive, or another run holds the lock
constexpr int Usage = 64;     // wrong command line
} // namespace ExitStatus
