// The command line of robocopy: SRC DST [PATTERNS...] and its switches, read into one Options record.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace robo {

struct Options {
    std::string source;                    // SRC as given
    std::string destination;               // DST as given
    std::vector<std::string> patterns;     // file name patterns; empty means every file
    std::vector<std::string> excludedDirs; // /XD: folders never copied, each a path or a name pattern
    bool subdirs = false;                  // /S: subfolders that hold files
    bool emptyDirs = false;                // /E: all subfolders, empty ones too
    int levels = 0;                        // /LEV:n, the top n levels only; 0 for no limit
    bool excludeOlder = false;             // /XO: a source file older than its copy is skipped
    bool excludeLinks = false;             // /XJ: symbolic links are skipped instead of copied as links
    bool listOnly = false;                 // /L: report what would be done, change nothing
    bool tee = false;                      // /TEE: the log also on standard output
    bool noProgress = false;               // /NP
    bool noFileList = false;               // /NFL
    bool noDirList = false;                // /NDL
    bool noHeader = false;                 // /NJH
    bool noSummary = false;                // /NJS
    bool keepMode = true;                  // /COPY: A, permission bits
    bool keepTimes = true;                 // /COPY: T, modification time
    std::string logFile;                   // /LOG: or /LOG+: (empty: standard output only)
    bool appendLog = false;                // /LOG+:
    int retries = 1;                       // /R:n
    int waitSeconds = 1;                   // /W:n
    std::string switchText;                // the switches for the log header, /LOG left out

    // How many levels below SRC (SRC itself is level 1) are copied; 0 for no limit.
    int maxDepth() const;
};

struct ParseResult {
    Options options;
    bool help = false; // "/?": print the usage and do nothing
    std::string error; // German message; not empty when the command line is unusable (status 16)
};

// True when a path names an existing entry; decides whether "/word" is a root folder or an unknown switch.
using ExistsFunction = std::function<bool(const std::string &)>;

// Reads the arguments (without the program's name). Switches are matched without regard to case and may stand
// anywhere. An argument that spells a known switch is that switch; another argument that begins with "/" and
// has no further "/" is an unknown switch unless it exists (a root folder such as "/srv"). The first two
// other arguments are SRC and DST, the rest file name patterns. After /XD every argument up to the next
// switch names an excluded folder.
ParseResult parseOptions(const std::vector<std::string> &args, const ExistsFunction &exists);

// The usage text, made from the same table as the parser.
void writeUsage(std::ostream &out);

} // namespace robo
