#include "FuzzInput.h"

#include <cstdio>
#include <unistd.h>

namespace fuzz {

const std::string &scratchFolder()
{
    static const std::string folder = [] {
        std::string pattern =
            (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/sicherung-fuzz-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            broken("no scratch folder");
        }
        return pattern;
    }();
    return folder;
}

void broken(std::string_view what)
{
    std::fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

} // namespace fuzz
