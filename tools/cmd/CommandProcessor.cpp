#include "cmd/CommandProcessor.h"

#include "common/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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

std::string joinPath(const std::string &dir, const std::string &name)
{
    if (dir.empty()) {
        return "./" + name;
    }
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// German text for the few reasons a start can fail; the C library's texts are English.
std::string reasonText(int error)
{
    switch (error) {
    case ENOENT:
        return "Datei oder Verzeichnis nicht gefunden";
    case EACCES:
        return "Zugriff verweigert";
    case ENOEXEC:
        return "keine ausführbare Datei";
    case ENOMEM:
        return "nicht genügend Speicher";
    default:
        return std::strerror(error);
    }
}

int statusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus)) {
        return WEXITSTATUS(waitStatus);
    }
    if (WIFSIGNALED(waitStatus)) {
        return 128 + WTERMSIG(waitStatus);
    }
    return 1;
}

void writeUsage(std::ostream &stream)
{
    stream << "Aufruf: Cmd.exe /c PROGRAMM [ARGUMENTE...]\n"
              "       Cmd.exe /C \"BEFEHLSZEILE\"\n"
              "Startet PROGRAMM mit den ARGUMENTEN, ohne Shell, wartet auf sein Ende und endet mit seinem\n"
              "Exit-Status (128 + Signalnummer, wenn es abgebrochen wurde). Eine einzelne BEFEHLSZEILE wird "
              "nach den\n"
              "Windows-Regeln zerlegt (Anführungszeichen gruppieren, \\\" ist ein Anführungszeichen).\n"
              "PROGRAMM ohne \"/\" wird im Verzeichnis von Cmd.exe, im aktuellen Verzeichnis und in PATH "
              "gesucht.\n"
              "Exit-Status 127: Programm nicht gefunden; 1: falscher Aufruf oder Start nicht möglich.\n";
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
        err << "Cmd.exe: Das Programm \"" << command.front() << "\" wurde nicht gefunden.\n";
        return kNotFoundStatus;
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
        err << "Cmd.exe: Das Programm \"" << command.front()
            << "\" kann nicht gestartet werden: " << reasonText(error) << ".\n";
        return error == ENOENT ? kNotFoundStatus : kUsageStatus;
    }
    int waitStatus = 0;
    while (waitpid(pid, &waitStatus, 0) < 0) {
        if (errno != EINTR) {
            err << "Cmd.exe: Warten auf \"" << command.front() << "\" fehlgeschlagen: " << reasonText(errno)
                << ".\n";
            return kUsageStatus;
        }
    }
    return statusOf(waitStatus);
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
        err << "Cmd.exe: Kein Programm angegeben oder /c fehlt.\n";
        writeUsage(err);
        return kUsageStatus;
    case Request::Run:
        break;
    }
    out.flush();
    err.flush();
    return runProgram(request.command, ownDir, err);
}

} // namespace cmdexe
