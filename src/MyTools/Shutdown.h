// Asks the system to power off or to end the session (the run's ExitWin).
#pragma once

#include "MyTools/Result.h"

#include <QtGlobal>

class Shutdown {
public:
    virtual ~Shutdown() = default;

    // flag 1 (or with 4 forced) powers off, 0 ends the session; always forced, never interactive.
    // Succeeds when the system accepted the request.
    virtual Result<> ExitWin(quint16 flag) = 0;
};
