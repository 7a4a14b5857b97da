// WinRar.exe's command-line parser on any argument list (the input split at NUL bytes).
#include "FuzzInput.h"
#include "winrar/CommandLineOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::vector<std::string> args = fuzz::splitAtNul(data, size);
    const winrar::ParsedCommand parsed = winrar::parseCommand(args);
    fuzz::require(parsed.ok == parsed.error.empty(), "an error without failure, or a failure without error");
    if (parsed.ok) {
        fuzz::require(!parsed.request.archive.empty(), "accepted without archive");
        if (parsed.command == winrar::Command::Update) {
            const std::string &archive = parsed.request.archive;
            fuzz::require(archive.size() > 4 && archive.back() != '/',
                          "accepted an archive name that is no file");
            fuzz::require(!parsed.request.folder.empty() && !parsed.request.mask.empty(),
                          "empty folder or mask");
        }
    }
    return 0;
}
