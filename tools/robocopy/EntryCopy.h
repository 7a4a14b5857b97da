// The copy of one selected file or link of a listed folder into its destination folder: the folder is made on
// the first copy into it, and a failed copy is tried again as /R and /W say. With /L nothing is written.
#pragma once

#include "robocopy/DirListing.h"
#include "robocopy/FolderCreator.h"
#include "robocopy/Retries.h"

#include <string>
#include <sys/stat.h>

namespace robo {

class EntryCopy {
public:
    EntryCopy(const CopyRun &run, FolderCreator &folders, Retries &retries)
        : m_run(run), m_folders(folders), m_retries(retries)
    {
    }

    // Copies the entry `name` of `dir`, a regular file or a link as `source` says; `path` names it in the
    // log.
    Outcome copy(DirListing &dir, const std::string &name, const struct stat &source,
                 const std::string &path);

    // The open destination folder of `dir`, made first when it is missing; -1 and `failure` when it cannot
    // be.
    int destinationFd(DirListing &dir, CopyResult &failure);

private:
    const CopyRun &m_run;
    FolderCreator &m_folders;
    Retries &m_retries;
};

} // namespace robo
