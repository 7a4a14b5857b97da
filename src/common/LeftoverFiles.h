// The temporary files that the copies write before they rename them into place: robocopy's in target 1 and
// the program's own in target 2. Their names carry the writer's process id, and the writer holds a lock on a
// file while it writes it, so that a later run can tell a file that an interrupted run left behind from one
// that a run still writes, and both from a user's own file. The probe folders in which the copies ask a
// target about names (common/NameClash) bear such names too, and hold nothing but empty files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace leftover {

// ".robocopy-PID-N.tmp", written by robocopy.
std::string robocopyName(pid_t pid, unsigned long n);
// ".~sicherung-PID-N", written by the copy into target 2.
std::string folderCopyName(pid_t pid, unsigned long n);
// A folderCopyName that this process has not handed out before: its own id and the next number.
std::string freshFolderCopyName();

// The writer's process id in a name that one of the two could have made; nothing for any other name.
std::optional<pid_t> ownerOf(std::string_view name);

// True while the process runs (a zombie has ended; so has a process id that no process has).
bool processRuns(pid_t pid);

enum class State {
    NotOurs, // another name, or neither a file, a link nor a folder of empty files
    InUse,   // its writer still runs, or a writer holds its lock
    LeftOver // written by a process that is gone, and nobody holds it
};

// What the entry name of the folder dirFd is.
State examine(int dirFd, const char *name);

// WinRar.exe's temporary file beside an archive that the run names with its date text, in target 1's own
// folder: "home~anna~Docs~Backup20261214.zip.tmp". The archiver holds a lock on it while it writes; one that
// it was killed over stays, and the copy into target 2 takes it along.
bool isArchiveTempName(std::string_view name);

// Removes such a file of the folder dirFd when it is a regular file that nobody holds locked. True when it
// was removed.
bool removeArchiveTempIfLeftOver(int dirFd, const char *name);

// Removes the entry when it is LeftOver, checked under the entry's own lock and only while the name still
// leads to the file that was checked (a probe folder with its empty files, unless more has come into it).
// True when it was removed.
bool removeIfLeftOver(int dirFd, const char *name);

} // namespace leftover
