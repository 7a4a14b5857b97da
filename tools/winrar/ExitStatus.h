// Exit statuses of WinRar.exe, numbered as the archiver's users expect them.
#pragma once

namespace winrar {

enum class ExitStatus : int {
    Success = 0,
    Warning = 1,     // done, but something was left out (an unreadable file, a folder that could not be read)
    Fatal = 2,       // nothing written: the archive is not a ZIP, or an internal failure
    Corrupt = 3,     // nothing written: the archive is damaged
    WriteError = 5,  // nothing written: the new archive could not be written (full disk, size limit, I/O)
    OpenError = 6,   // nothing written: the archive or the source folder could not be opened
    UsageError = 7,  // the command line is wrong
    OutOfMemory = 8, // nothing written
    CreateError = 9, // nothing written: the temporary file beside the archive could not be created
    NoFiles = 10,    // nothing written: the source folder is missing or the mask selects nothing
    UserBreak = 255, // nothing written: interrupted by a signal
};

// The worse of two statuses, for a run that meets several problems.
ExitStatus worse(ExitStatus a, ExitStatus b);

} // namespace winrar
