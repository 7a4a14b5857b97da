// A console capture that runs nothing: each call hands out scripted output lines and a scripted result
// (default: started, status 0, no output) and is recorded. Journal entry: "capture:<command line>".
#pragma once

#include "FakeJournal.h"
#include "MyTools/CommandCapture.h"

#include <QList>
#include <QStringList>

// An answer for a test table: the command processor's status, or a command processor that did not start.
inline CaptureResult captureResult(bool started, int exitStatus)
{
    if (!started) {
        return Failure{
            QStringLiteral("Cmd.exe kann nicht gestartet werden: Datei oder Verzeichnis nicht gefunden")};
    }
    return CapturedOutput{exitStatus};
}

class FakeCommandCapture : public CommandCapture {
public:
    struct Script {
        QStringList lines;
        CaptureResult result = CapturedOutput{0};
    };
    struct Call {
        QString commandLine;
        QString workDir;
    };

    CaptureResult run(const QString &commandLine, const QString &workDir,
                      const std::function<void(const QString &)> &onLine) override
    {
        calls.append({commandLine, workDir});
        journalAdd(journal, QLatin1String("capture:") + commandLine);
        if (onRun) {
            onRun(calls.size() - 1);
        }
        const Script script = scripts.isEmpty() ? defaultScript : scripts.takeFirst();
        if (!script.result) {
            return script.result;
        }
        CapturedOutput output = *script.result;
        for (const QString &line : script.lines) {
            onLine(line);
        }
        return output;
    }

    QList<Call> calls;
    QList<Script> scripts; // for the next calls, in order
    Script defaultScript;
    std::function<void(int callIndex)> onRun;
    FakeJournal *journal = nullptr;
};
