// robocopy: the folder copier of Sicherung (see Robocopy.h).
#include "common/ProgressChannel.h"
#include "robocopy/Robocopy.h"
#include "robocopy/TemporaryFiles.h"

#include <iostream>
#include <string>
#include <vector>

// Unties the C++ streams from C stdio, which speeds output; printf and std::cout output may then
// interleave out of order.
int main(int argc, char **argv)
{
    std::ios::sync_with_stdio(false);
    robo::removeTemporariesOnSignal();
    // The program name is left out.
    const std::vector<std::string> args(argv + 1, argv + argc);
    return robo::runRobocopy(args, std::cout, std::cerr, progress::descriptorFromEnvironment());
}
