// A shutdown service that only records what it was asked: it never talks to the system.
// Journal entry: "ExitWin:<flag>".
#pragma once

#include "FakeJournal.h"
#include "MyTools/Shutdown.h"

#include <QList>
#include <functional>

class FakeShutdown : public Shutdown {
public:
    Result<> ExitWin(quint16 flag) override
    {
        flags << flag;
        if (onExitWin) {
            onExitWin();
        }
        journalAdd(journal, QStringLiteral("ExitWin:%1").arg(flag));
        if (!accept) {
            return Failure{QStringLiteral("logind lehnt ab")};
        }
        return {};
    }

    QList<quint16> flags;
    bool accept = true;
    std::function<void()> onExitWin; // what the test looks at the moment the power-off is asked for
    FakeJournal *journal = nullptr;
};
