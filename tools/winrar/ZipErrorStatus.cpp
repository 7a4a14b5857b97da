/*
 * Maps each libzip error code to the exit status the archiver reports, through one switch.
 */
#include "winrar/ZipErrorStatus.h"

#include <zip.h>

namespace winrar {

ExitStatus exitStatusFor(int zipError)
{
    switch (zipError) {
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
        return ExitStatus::Corrupt;
    case ZIP_ER_READ:
    case ZIP_ER_OPEN:
        return ExitStatus::OpenError;
    case ZIP_ER_WRITE:
        return ExitStatus::WriteError;
    case ZIP_ER_MEMORY:
        return ExitStatus::OutOfMemory;
    // Every code not listed above ends as Fatal.
    default:
        return ExitStatus::Fatal;
    }
}

} // namespace winrar
