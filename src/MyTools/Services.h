// The operating-system services that the backup run uses, handed to it as one bundle (none owned here).
#pragma once

class Clock;
class CommandCapture;
class FileSearch;
class FileSystem;
class FolderCopy;
class LeftoverSweep;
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
    RunLock *lock = nullptr; // may be null: no lock across processes
};
