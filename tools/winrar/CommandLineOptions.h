// The command line of WinRar.exe: "u [-u] [-as] [-r] ARCHIVE.zip DIR/MASK" and "t ARCHIVE", its usage text,
// and the whole program as a function over argument list and streams (main.cpp only adds the signals).
#pragma once

#include "winrar/ArchiveUpdate.h"

#include <atomic>
#include <iosfwd>
#include <string>
#include <vector>

namespace winrar {

enum class Command { Update, Test };

struct ParsedCommand {
    bool ok = false;
    Command command = Command::Update;
    std::string error; // German, when not ok
    UpdateRequest request;
};

// Reads the arguments after the program name. The command comes first; switches (any letter case, any order,
// repeats allowed, "-xPATH" as often as needed) come before the archive, "--" ends them. SOURCE is split at
// its last "/" into folder and mask ("*" when the mask is empty; the current folder when there is no "/").
// "t" takes the archive alone (in request.archive), of any name; switches are accepted and change nothing
// there.
ParsedCommand parseCommand(const std::vector<std::string> &args);

// The usage text, built from the same table as the parser.
std::string usageText();

// Runs the program: parses, prints the usage with status 7 on a command-line error, else updates or tests the
// archive.
ExitStatus runArchiver(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
                       const UpdateOptions &options = {});

} // namespace winrar
