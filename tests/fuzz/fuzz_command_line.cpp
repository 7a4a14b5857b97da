// The Windows command-line rules: any text splits without harm, and what the joining side quotes splits back
// exactly.
#include "FuzzInput.h"
#include "common/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::vector<std::string> args = cmdline::splitCommandLine(text);
    fuzz::require(cmdline::splitCommandLine(cmdline::joinCommandLine(args)) == args, "join and split differ");
    for (const std::string &arg : args) {
        fuzz::require(cmdline::splitCommandLine(cmdline::quoteArgument(arg, true)) ==
                          std::vector<std::string>{arg},
                      "quoted argument splits differently");
    }
    return 0;
}
