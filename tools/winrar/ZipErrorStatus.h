// What a libzip error (ZIP_ER_*) means for the caller of the archiver: its exit status.
#pragma once

#include "winrar/ExitStatus.h"

namespace winrar {

// Damage found in the archive is Corrupt, a file that cannot be read or opened OpenError, a failed write
// WriteError, no memory OutOfMemory; anything else (not a ZIP archive, a failure of libzip's own) is Fatal.
ExitStatus exitStatusFor(int zipError);

} // namespace winrar
