// Cmd.exe: the command processor of Sicherung (see CommandProcessor.h).
#include "cmd/CommandProcessor.h"

#include <climits>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The folder of this executable, where its companion programs lie; empty when it cannot be read.
std::string ownDirectory()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return {};
    }
    const std::string path(buffer, static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    return cmdexe::runCommandProcessor(args, ownDirectory(), std::cout, std::cerr);
}
