// The robocopy program: reads its command line, writes the log header, copies the tree and writes the
// summary. main.cpp only hands over the arguments and the standard streams, so tests can run it in-process.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace robo {

// Runs one copy. args are the arguments without the program's name; out is standard output (the log with /TEE
// or without /LOG), err receives command-line errors. Returns robocopy's exit status
// (companion::copierstatus): the bitmask of exitStatus(), with Failures also when the log file could not be
// written, or Fatal when the command line is unusable or the source or destination folder cannot be used at
// all. With progressFd other than -1, the copy's progress goes there as records of the progress channel
// (CopyProgress.h).
int runRobocopy(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
                int progressFd = -1);

} // namespace robo
