// A program runner that starts nothing: it records each call and answers from a script (default: started,
// status 0). Journal entry: "run:<file> <params>".
#pragma once

#include "FakeJournal.h"
#include "MyTools/ProgramRunner.h"

#include <QList>
#include <functional>

// An answer for a test table: the exit status of a started program, or a program that did not start.
inline ProgramResult programResult(bool started, int exitStatus)
{
    if (!started) {
        return Failure{
            QStringLiteral("\"Cmd.exe\" kann nicht gestartet werden: Datei oder Verzeichnis nicht gefunden")};
    }
    return exitStatus;
}

class FakeProgramRunner : public ProgramRunner {
public:
    struct Call {
        QString executeFile;
        QString paramString;
        bool minimized = false;
    };

    ProgramResult StartAndWait(const QString &executeFile, const QString &paramString,
                               bool minimized) override
    {
        calls.append({executeFile, paramString, minimized});
        journalAdd(journal, QLatin1String("run:") + executeFile + QLatin1Char(' ') + paramString);
        if (onStart) {
            onStart(calls.size() - 1);
        }
        return results.isEmpty() ? defaultResult : results.takeFirst();
    }

    QList<Call> calls;
    QList<ProgramResult> results; // answers for the next calls, in order
    ProgramResult defaultResult = 0;
    std::function<void(int callIndex)> onStart;
    FakeJournal *journal = nullptr;
};
