// robocopy for the kill tests: the copier's own library, run as the program runs it, with the one thing the
// program never does: once its first temporary file exists, it writes its process id to the file named by
// SICHERUNG_PAUSE_MARKER and waits there to be ended. The environment carries the marker, since the run
// builds robocopy's command line itself.
#include "robocopy/Robocopy.h"
#include "robocopy/TemporaryFiles.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv)
{
    robo::removeTemporariesOnSignal();
    const char *marker = std::getenv("SICHERUNG_PAUSE_MARKER");
    if (marker != nullptr) {
        const std::string path = marker;
        robo::setTemporaryCreatedHook([path] {
            std::ofstream(path + ".tmp") << ::getpid() << "\n";
            std::rename((path + ".tmp").c_str(), path.c_str());
            while (true) {
                ::pause();
            }
        });
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    return robo::runRobocopy(args, std::cout, std::cerr);
}
