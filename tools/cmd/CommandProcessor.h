// The command processor Cmd.exe: runs one program with its arguments, without any shell, and passes its exit
// status on. The library does the work so that tests can run it in-process; main.cpp only supplies the
// streams.
#pragma once

#include "common/Companions.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace cmdexe {

// What the arguments after Cmd.exe's own name ask for.
struct Request {
    enum Kind { Run, Help, Usage } kind = Usage;
    std::vector<std::string> command; // Run: the program as given, then its arguments
};

// Reads "/c PROGRAM ARGS..." or "/C COMMANDLINE" (either letter case). Exactly one argument after the switch
// is a whole command line and is split by the Windows rules; several are the program and its arguments as
// they are.
// "/?" asks for help; anything else, or no program at all, is a usage error.
Request parseRequest(const std::vector<std::string> &args);

// Finds the file to start for a program name: a name with "/" is a path; otherwise the first executable
// regular file of that name in ownDir, then in the current directory, then in the folders of pathList
// (":"-separated). Returns an empty string when there is none.
std::string findProgram(const std::string &name, const std::string &ownDir, const std::string &pathList);

// Starts the program (no shell, same process group, inherited standard streams), waits for it and returns its
// exit status, 128 + signal when it was killed. An interrupt, termination or hang-up of Cmd.exe is passed on
// to the program, and Cmd.exe still waits for it; the program gets SIGTERM when Cmd.exe ends in any other
// way. Returns companion::cmdstatus::NotFound with a German message on err when the program cannot be found,
// UsageError when it exists but cannot be started.
int runProgram(const std::vector<std::string> &command, const std::string &ownDir, std::ostream &err);

// The whole program: args are Cmd.exe's arguments without its own name, ownDir the folder of Cmd.exe.
int runCommandProcessor(const std::vector<std::string> &args, const std::string &ownDir, std::ostream &out,
                        std::ostream &err);

} // namespace cmdexe
