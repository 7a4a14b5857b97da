// A shutdown service that only records what it was asked: it never talks to the system.
// Journal entry: "ExitWin:<flag>".
#pragma once

#include "FakeJournal.h"
#include "MyTools/Shutdown.h"

#include <QList>

class FakeShutdown : public Shutdown {
public:
    bool ExitWin(quint16 flag) override
    {
        flags << flag;
        journalAdd(journal, QStringLiteral("ExitWin:%1").arg(flag));
        return accept;
    }

    QList<quint16> flags;
    bool accept = true;
    FakeJournal *journal = nullptr;
};
