// The companion programs as the program and the programs themselves know them: their file names, the copier's
// log file, and the exit statuses with their meanings. The program builds its command strings and reads the
// statuses by these names; the companion programs are built and answer by them. The build reads the file
// names from here too (the top CMakeLists.txt).
#pragma once

namespace companion {

// File names, fixed by the command strings and the messages that name them.
inline constexpr char CommandProcessorFile[] = "Cmd.exe";
inline constexpr char ArchiverFile[] = "WinRar.exe";
inline constexpr char CopierFile[] = "robocopy";
// The copier's log in the program folder: the copy command's "/LOG:" names it, the help window shows it.
inline constexpr char CopierLogFile[] = "RoboCopy.dat";

// Cmd.exe ends with the status of the program it ran, or with one of these.
namespace cmdstatus {
constexpr int UsageError = 1; // no program given, or it exists but cannot be started
// The program was not found. Windows reports 9009; an exit status on Linux has 8 bits only (9009 would
// arrive as 49, a status any program may use), so this is the shell's "command not found".
constexpr int NotFound = 127;
} // namespace cmdstatus

// robocopy's status is a bitmask: below Failures the copy succeeded.
namespace copierstatus {
constexpr int FilesCopied = 1;
constexpr int Extras = 2;     // files or folders in the destination that the source lacks
constexpr int Mismatches = 4; // a file in one place is a folder in the other
constexpr int Failures = 8;   // something could not be copied, or the log not written
constexpr int Fatal = 16;     // nothing copied: unusable command line, source or destination

constexpr bool succeeded(int status)
{
    return status >= 0 && status < Failures;
}
} // namespace copierstatus

// WinRar.exe's statuses, numbered as the archiver's users expect them.
enum class ArchiverStatus : int {
    Success = 0,
    Warning = 1, // done, but something was left out (an unreadable file, a folder that could not be read), or
                 // a damaged entry was found: written anew from its file, or kept when the file is gone
    Fatal = 2,   // nothing written: the archive is not a ZIP, or an internal failure
    Corrupt = 3, // nothing written: the archive is damaged, or the new one did not read back as written
    WriteError = 5,  // nothing written: the new archive could not be written (full disk, size limit, I/O)
    OpenError = 6,   // nothing written: the archive or the source folder could not be opened
    UsageError = 7,  // the command line is wrong
    OutOfMemory = 8, // nothing written
    CreateError = 9, // nothing written: the temporary file beside the archive could not be created
    NoFiles = 10,    // nothing written: the source folder is missing or the mask selects nothing
    UserBreak = 255, // nothing written: interrupted by a signal
};

} // namespace companion
