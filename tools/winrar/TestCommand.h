// The test command "t": every entry of an archive decompressed and its CRC-32 compared, one German line per
// damaged entry and a summary.
#pragma once

#include "winrar/ArchiveUpdate.h"
#include "winrar/ExitStatus.h"

#include <iosfwd>
#include <string>

namespace winrar {

// Success when every entry is sound; Warning when some could not be checked (encrypted, unknown method) and
// the rest are sound; Corrupt when an entry or the directory is damaged or the file is no ZIP; OpenError when
// the file cannot be opened; UserBreak when cancelled.
ExitStatus testArchive(const std::string &archive, std::ostream &out, std::ostream &err,
                       const UpdateOptions &options = {});

} // namespace winrar
