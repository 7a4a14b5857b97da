// A shutdown service that only records what it was asked: it never talks to the system.
// Journal entry: "ExitWin:<flag>".
#pragma once

#include "FakeJournal.h"
#include "MyTools/Shutdown.h"

#include <QList>

class FakeShutdown : public Shutdown {
public:
    Result<> ExitWin(quint16 flag) override
    {
        flags << flag;
        journalAdd(journal, QStringLiteral("ExitWin:%1").arg(flag));
        if (!accept) {
            return Failure{QStringLiteral("logind lehnt ab")};
        }
        return {};
    }

    QList<quint16> flags;
    bool accept = true;
    FakeJournal *journal = nullptr;
};
