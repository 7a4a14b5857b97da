// The update command "u": brings a ZIP archive up to date with a source folder, atomically.
#pragma once

#include "winrar/ArchiveProgress.h"
#include "winrar/ExitStatus.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace winrar {

struct UpdateRequest {
    std::string archive;      // path of the .zip file
    std::string folder;       // source folder
    std::string mask = "*.*"; // name mask
    bool recurse = false;     // -r
    bool syncDeletes = false; // -as
    bool newerOnly = false;   // -u: an entry is replaced only by a newer file, never by an older one
    // -x: what is never selected, each a path (the file or folder there, matched by identity; a missing one
    // excludes nothing) or, without a "/", a name pattern for any entry
    std::vector<std::string> excluded;
};

struct UpdateOptions {
    unsigned threads = 0;                // compression threads; 0: one per core
    std::size_t memoryBudget = 24 << 20; // bytes of file data held at once
    const std::atomic<bool> *cancel = nullptr;
    ArchiveProgress *progress = nullptr; // counts what the update has written, for the progress channel
    // Called once, when the first bytes of the new archive have reached the temporary file, before the
    // archive is replaced. The program never sets it; the kill test's driver (tests/tools/winrar_paused.cpp)
    // pauses there, so that it can kill the archiver at that point for certain.
    std::function<void()> onFirstWrite;
};

// Adds what the archive lacks, replaces entries whose file is newer, and with syncDeletes deletes entries
// that are not selected. Writes one German line per added, replaced or deleted entry and a summary to out
// (only after the new archive is in place), warnings and errors to err. On any failure the archive stays byte
// for byte as it was, and no archive is left where there was none.
ExitStatus updateArchive(const UpdateRequest &request, std::ostream &out, std::ostream &err,
                         const UpdateOptions &options = {});

} // namespace winrar
