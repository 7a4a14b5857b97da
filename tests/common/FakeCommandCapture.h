// A console capture that runs nothing: each call hands out scripted output lines and a scripted result
// (default: started, status 0, no output) and is recorded. Journal entry: "capture:<command line>".
#pragma once

#include "FakeJournal.h"
#include "MyTools/CommandCapture.h"

#include <QList>
#include <QStringList>

class FakeCommandCapture : public CommandCapture {
public:
    struct Script {
        QStringList lines;
        CaptureResult result{true, 0, {}};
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
        CaptureResult result = script.result;
        if (result.started) {
            for (const QString &line : script.lines) {
                result.text += line + QLatin1Char('\n');
                onLine(line);
            }
        }
        return result;
    }

    QList<Call> calls;
    QList<Script> scripts; // for the next calls, in order
    Script defaultScript;
    std::function<void(int callIndex)> onRun;
    FakeJournal *journal = nullptr;
};
