// robocopy's option parser on any argument list (the input split at NUL bytes).
#include "FuzzInput.h"
#include "robocopy/Options.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::vector<std::string> args = fuzz::splitAtNul(data, size);
    // a fixed answer instead of the file system: "/srv..." exists, nothing else
    const robo::ParseResult parsed =
        robo::parseOptions(args, [](const std::string &path) { return path.rfind("/srv", 0) == 0; });
    if (parsed.error.empty() && !parsed.help) {
        fuzz::require(!parsed.options.source.empty() && !parsed.options.destination.empty(),
                      "accepted without source or destination");
        fuzz::require(parsed.options.levels >= 0 && parsed.options.retries >= 0, "negative number accepted");
        (void)parsed.options.maxDepth();
    }
    std::ostringstream usage;
    robo::writeUsage(usage);
    return 0;
}
