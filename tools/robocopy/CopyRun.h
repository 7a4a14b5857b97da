// What every part of one tree copy shares: the switches, the two roots, the log and the counts.
#pragma once

#include "common/FileSizeLimit.h"
#include "robocopy/FileCopier.h"
#include "robocopy/LogSink.h"
#include "robocopy/Options.h"
#include "robocopy/Summary.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace robo {

// The two roots, checked and prepared by the caller.
struct Roots {
    std::string source;              // existing folder, no trailing "/" (except "/" itself)
    std::string destination;         // no trailing "/"
    bool destinationExisted = false; // false: created for this run (or, with /L, missing)
    dev_t destinationDevice = 0;     // identity of the destination folder, to skip it inside the source
    ino_t destinationInode = 0;
    bool coarseTimes = false;                             // the destination keeps 2-second times (FAT, exFAT)
    std::uint64_t largestFile = common::kNoFileSizeLimit; // the destination holds none bigger (FAT)
    // /XD: the folders given by path (by identity, so any spelling of them matches) and the name patterns.
    std::vector<std::pair<dev_t, ino_t>> excludedFolders;
    std::vector<std::string> excludedNames;

    // True when the folder name with this identity is excluded by /XD.
    bool excluded(const std::string &name, const struct stat &folder) const;
};

struct CopyRun {
    CopyRun(const Options &options, const Roots &roots, LogSink &log, Counters &counters);

    // "FEHLER n (0x...) <action> <path>" and the German reason. When making the entry's name in the target
    // failed (atTarget), a character that the target refuses is named instead (common/RefusedName).
    void logError(int error, const char *action, const std::string &path, bool atTarget = false) const;

    // A per-file or per-folder line, unless /NFL or /NDL leaves such lines out.
    void logEntry(std::string_view label, const std::string &amount, const std::string &path,
                  bool isDir) const;

    const Options &options;
    const Roots roots;
    LogSink &log;
    Counters &counters;
    const CopyFlags flags; // what a file copy keeps, from the switches and the destination's file system
};

} // namespace robo
