// WinRar.exe for the kill test: the archiver's own library, run as the program runs it, with the one thing
// the program never does: once the first bytes of the new archive are in its temporary file, it creates the
// file named by its first argument and waits there to be killed.
//     winrar_paused MARKER u [-u] [-as] [-r] ARCHIVE.zip DIR/MASK
#include "winrar/CommandLineOptions.h"

#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::cerr << "winrar_paused MARKER ARGUMENTE...\n";
        return 64;
    }
    const std::string marker = argv[1];
    winrar::UpdateOptions options;
    options.onFirstWrite = [&marker] {
        std::ofstream(marker) << "pausiert\n";
        while (true) {
            ::pause();
        }
    };
    const std::vector<std::string> args(argv + 2, argv + argc);
    return static_cast<int>(winrar::runArchiver(args, std::cout, std::cerr, options));
}
