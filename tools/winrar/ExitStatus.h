// The archiver's exit statuses (their numbers and meanings are shared with the program, see
// common/Companions.h) and how two of them combine.
#pragma once

#include "common/Companions.h"

namespace winrar {

using ExitStatus = companion::ArchiverStatus;

// The worse of two statuses, for a run that meets several problems: warnings rank below every failure; among
// failures the first one found is kept.
constexpr ExitStatus worse(ExitStatus a, ExitStatus b)
{
    if (a == ExitStatus::Success || (a == ExitStatus::Warning && b != ExitStatus::Success)) {
        return b;
    }
    return a;
}

} // namespace winrar
