// The operating-system services that the backup run uses, handed to it as one bundle (none owned here), and
// the desktop notifications that the program sends after a run.
#pragma once

class Clock;
class CommandCapture;
class FileSearch;
class FileSystem;
class FolderCopy;
class LeftoverSweep;
class Notifier;
class ProgramRunner;
class RunLock;
class Shutdown;

struct Services {
    ProgramRunner *runner = nullptr;
    CommandCapture *capture = nullptr;
    FolderCopy *folderCopy = nullptr;
    FileSearch *fileSearch = nullptr;
    Shutdown *shutdown = nullptr;
    FileSystem *fs = nullptr;
    Clock *clock = nullptr;
    LeftoverSweep *leftovers = nullptr;
    RunLock *lock = nullptr;      // may be null: no lock across processes
    Notifier *notifier = nullptr; // used around the run, not by it; may be null: no notifications
};
