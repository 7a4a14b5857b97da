#include "cmd/CommandProcessor.h"

#include "common/CommandLine.h"
#include "common/Companions.h"
#include "common/JoinPath.h"
#include "common/SystemErrorText.h"
#include "common/WaitStatus.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace cmdexe {

namespace {

bool isRunSwitch(const std::string &arg)
{
    return arg == "/c" || arg == "/C";
}

bool isExecutableFile(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

using common::joinPath;
using common::systemErrorText;
namespace status = companion::cmdstatus;

constexpr const char *kName = companion::CommandProcessorFile;

void writeUsage(std::ostream &stream)
{
    stream << "Aufruf: " << kName << " /c PROGRAMM [ARGUMENTE...]\n"
           << "       " << kName << " /C \"BEFEHLSZEILE\"\n"
           << "Startet PROGRAMM mit den ARGUMENTEN, ohne Shell, wartet auf sein Ende und endet mit seinem\n"
              "Exit-Status (128 + Signalnummer, wenn es abgebrochen wurde). Eine einzelne BEFEHLSZEILE wird "
              "nach den\n"
              "Windows-Regeln zerlegt (Anführungszeichen gruppieren, \\\" ist ein Anführungszeichen).\n"
              "PROGRAMM ohne \"/\" wird im Verzeichnis von "
           << kName << ", im aktuellen Verzeichnis und in PATH gesucht.\n"
           << "Exit-Status " << status::NotFound << ": Programm nicht gefunden; " << status::UsageError
           << ": falscher Aufruf oder Start nicht möglich.\n";
}

} // namespace

Request parseRequest(const std::vector<std::string> &args)
{
    Request request;
    if (args.size() == 1 && args[0] == "/?") {
        request.kind = Request::Help;
        return request;
    }
    if (args.size() < 2 || !isRunSwitch(args[0])) {
        return request;
    }
    if (args.size() == 2) {
        request.command = cmdline::splitCommandLine(args[1]);
    } else {
        request.command.assign(args.begin() + 1, args.end());
    }
    if (!request.command.empty() && !request.command.front().empty()) {
        request.kind = Request::Run;
    }
    return request;
}

std::string findProgram(const std::string &name, const std::string &ownDir, const std::string &pathList)
{
    if (name.empty()) {
        return {};
    }
    if (name.find('/') != std::string::npos) {
        return isExecutableFile(name) ? name : std::string();
    }
    if (!ownDir.empty() && isExecutableFile(joinPath(ownDir, name))) {
        return joinPath(ownDir, name);
    }
    if (isExecutableFile("./" + name)) {
        return "./" + name;
    }
    std::size_t start = 0;
    while (start <= pathList.size()) {
        const std::size_t end = std::min(pathList.find(':', start), pathList.size());
        const std::string dir = pathList.substr(start, end - start);
        // an empty entry means the current directory, which was searched already
        if (!dir.empty() && isExecutableFile(joinPath(dir, name))) {
            return joinPath(dir, name);
        }
        start = end + 1;
    }
    return {};
}

int runProgram(const std::vector<std::string> &command, const std::string &ownDir, std::ostream &err)
{
    const char *pathEnv = std::getenv("PATH");
    const std::string file = findProgram(command.front(), ownDir, pathEnv ? pathEnv : "");
    if (file.empty()) {
        err << kName << ": Das Programm \"" << command.front() << "\" wurde nicht gefunden.\n";
        return status::NotFound;
    }
    std::vector<char *> argv;
    argv.reserve(command.size() + 1);
    for (const auto &arg : command) {
        argv.push_back(const_cast<char *>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, file.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        err << kName << ": Das Programm \"" << command.front()
            << "\" kann nicht gestartet werden: " << systemErrorText(error) << ".\n";
        return error == ENOENT ? status::NotFound : status::UsageError;
    }
    int waitStatus = 0;
    while (waitpid(pid, &waitStatus, 0) < 0) {
        if (errno != EINTR) {
            err << kName << ": Warten auf \"" << command.front()
                << "\" fehlgeschlagen: " << systemErrorText(errno) << ".\n";
            return status::UsageError;
        }
    }
    return common::exitStatusOf(waitStatus);
}

int runCommandProcessor(const std::vector<std::string> &args, const std::string &ownDir, std::ostream &out,
                        std::ostream &err)
{
    const Request request = parseRequest(args);
    switch (request.kind) {
    case Request::Help:
        writeUsage(out);
        return 0;
    case Request::Usage:
        err << kName << ": Kein Programm angegeben oder /c fehlt.\n";
        writeUsage(err);
        return status::UsageError;
    case Request::Run:
        break;
    }
    out.flush();
    err.flush();
    return runProgram(request.command, ownDir, err);
}

} // namespace cmdexe
