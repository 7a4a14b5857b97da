// WinRar.exe: the ZIP archiver of Sicherung (see CommandLineOptions.h and ArchiveUpdate.h).
#include "common/ProgressChannel.h"
#include "winrar/CommandLineOptions.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::atomic<bool> g_interrupted{false};

extern "C" void onSignal(int)
{
    g_interrupted.store(true);
}

} // namespace

int main(int argc, char **argv)
{
    // An interruption ends the run cleanly (temporary file removed, archive untouched). A file-size limit or
    // a closed output pipe makes the write fail with an error instead of killing the process half-way.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signalNumber, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string> args(argv + 1, argv + argc);
    winrar::UpdateOptions options;
    options.cancel = &g_interrupted;
    // Progress goes to the descriptor that the environment names, if any; the last record when the work ends.
    winrar::ArchiveProgress counts;
    const int progressFd = progress::descriptorFromEnvironment();
    options.progress = progressFd >= 0 ? &counts : nullptr;
    const progress::Reporter reporter(progressFd, [&counts] { return counts.record(); });
    return static_cast<int>(winrar::runArchiver(args, std::cout, std::cerr, options));
}
