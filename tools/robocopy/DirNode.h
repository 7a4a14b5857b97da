// One source folder of the walk and what the walk knows of its destination folder. A node lives as long as
// work below it is pending (its subfolders and its listing hold it), so its destructor runs once the whole
// subtree is done: the moment to count the folder and to give its copy the source's mode and times.
#pragma once

#include "robocopy/Summary.h"

#include <atomic>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace robo {

struct CopyRun;

enum class DestinationState {
    Missing, // not there; made on the first copy into it (with /E at once), never with /L
    Existed, // there before this run
    Created, // made by this run
    Failed,  // could not be made, here or in a parent folder
};

struct DirNode {
    DirNode(const CopyRun &run, std::shared_ptr<DirNode> parent);
    DirNode(const DirNode &) = delete;
    DirNode &operator=(const DirNode &) = delete;
    ~DirNode();

    // Marks this folder and its parents as holding a selected file.
    void markIncluded();

    const CopyRun &run;
    const std::shared_ptr<DirNode> parent;
    std::string sourcePath;
    std::string destinationPath;
    int depth = 1;
    struct stat source {};
    DestinationState destinationState = DestinationState::Missing; // guarded by the FolderCreator
    int createError = 0;           // with Failed: why (logged where it happened)
    bool destinationKnown = false; // `destination` holds the folder's state before this run
    struct stat destination {};
    std::atomic<bool> included{false}; // holds a selected file, directly or below
    std::atomic<bool> modified{false}; // something was written into its destination
    std::atomic<bool> failed{false};
    bool openedUp = false; // its destination was made writable for this run and gets its mode back at the end
};

// The summary column of a finished folder: made by this run (or, with /L, one that would be made) is copied,
// any other skipped.
Column folderColumn(DestinationState state, bool listOnly);

// Whether the destination folder is there to take the source's mode and times.
bool destinationPresent(DestinationState state);

} // namespace robo
