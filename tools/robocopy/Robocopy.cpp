/*
 * Runs one robocopy job from arguments to exit status. It parses the options, opens the log file,
 * checks the source and creates the destination root, writes the header, copies the tree with a
 * pool of workers while progress is reported, then writes the summary. prepareRoots fills Roots
 * with the paths, the destination's identity and its limits for TreeCopy; a root failure is logged
 * after the header and ends the run with the fatal status.
 */
#include "robocopy/Robocopy.h"

#include "common/Companions.h"
#include "common/FileSizeLimit.h"
#include "common/FileTimes.h"
#include "common/RefusedName.h"
#include "common/SystemErrorText.h"
#include "robocopy/CopyProgress.h"
#include "robocopy/LogFormat.h"
#include "robocopy/Options.h"
#include "robocopy/TreeCopy.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <ostream>
#include <sys/stat.h>
#include <thread>

namespace robo {

namespace {

namespace status = companion::copierstatus;

std::string withoutTrailingSlash(std::string path)
{
    // Keeps a lone "/" so the root stays addressable: "/a//" becomes "/a", and "/" stays "/".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string shown(const std::string &path)
{
    return path == "/" ? path : path + "/";
}

bool exists(const std::string &path)
{
    // lstat is used, so a dangling symbolic link still counts as existing.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Creates path and any missing parents; returns 0 or an error number, and whether the last one was created.
int makeDirectories(const std::string &path, bool &created)
{
    created = false;
    // Each pass takes the prefix up to the next slash, and the last pass takes the whole path.
    // Starting at index 1 skips a leading slash: "/a/b" tries "/a" then "/a/b", and "/" alone just
    // finds the root.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0777) == 0) {
            created = true;
        } else {
            struct stat st {};
            // stat follows links, so a link to a directory is accepted. An existing non-directory
            // gives ENOTDIR, and any other mkdir or stat error is returned as is.
            if (errno != EEXIST || stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                return errno == EEXIST ? ENOTDIR : errno;
            }
            // Reset on each existing part, so that created reports only the last one.
            created = false;
        }
        if (slash == std::string::npos) {
            return 0;
        }
    }
}

// Checks the source and prepares the destination; returns 0 or an error number, and sets action to what
// failed.
int prepareRoots(const Options &options, Roots &roots, const char *&action)
{
    roots.source = withoutTrailingSlash(options.source);
    roots.destination = withoutTrailingSlash(options.destination);
    struct stat source {};
    action = "Quellverzeichnis öffnen";
    if (stat(roots.source.c_str(), &source) != 0) {
        return errno;
    }
    if (!S_ISDIR(source.st_mode)) {
        return ENOTDIR;
    }
    struct stat destination {};
    action = "Zielverzeichnis anlegen";
    // List-only mode creates nothing and only notes whether the destination is there.
    if (options.listOnly) {
        roots.destinationExisted = stat(roots.destination.c_str(), &destination) == 0;
    } else {
        bool created = false;
        if (const int error = makeDirectories(roots.destination, created); error != 0) {
            return error;
        }
        roots.destinationExisted = !created;
        if (stat(roots.destination.c_str(), &destination) != 0) {
            return errno;
        }
    }
    // In list-only mode with a missing destination there is nothing to compare, so the identity
    // check and the limit probes are skipped.
    if (roots.destinationExisted || !options.listOnly) {
        action = "Ziel ist dasselbe Verzeichnis wie die Quelle:";
        if (destination.st_dev == source.st_dev && destination.st_ino == source.st_ino) {
            return EINVAL;
        }
        roots.destinationDevice = destination.st_dev;
        roots.destinationInode = destination.st_ino;
        roots.coarseTimes = common::keepsCoarseTimes(roots.destination.c_str());
        roots.largestFile = common::largestFile(roots.destination.c_str());
    }
    return 0;
}

// The /XD folders: a path by its identity (a missing one excludes nothing), a name as a pattern.
void prepareExclusions(const Options &options, Roots &roots)
{
    for (const std::string &folder : options.excludedDirs) {
        struct stat st {};
        // A slash-free entry is a name pattern. A path is resolved now, so a folder reached
        // through links or relative paths is matched by its identity.
        if (folder.find('/') == std::string::npos) {
            roots.excludedNames.push_back(folder);
        } else if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            roots.excludedFolders.emplace_back(st.st_dev, st.st_ino);
        }
    }
}

unsigned workerCount()
{
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may report 0; the clamp keeps the count between 2 and 8 workers, so 0
    // gives 2 and 16 gives 8.
    return std::clamp(cores, 2U, 8U);
}

} // namespace

int runRobocopy(const std::vector<std::string> &args, std::ostream &out, std::ostream &err, int progressFd)
{
    const ParseResult parsed = parseOptions(args, exists);
    if (parsed.help) {
        writeUsage(out);
        return 0;
    }
    if (!parsed.error.empty()) {
        err << "robocopy: FEHLER: " << parsed.error << "\nHilfe: robocopy /?\n";
        return status::Fatal;
    }
    const Options &options = parsed.options;
    const auto startClock = std::chrono::steady_clock::now();
    const std::time_t started = std::time(nullptr);

    std::ofstream file;
    bool logFailed = false;
    if (!options.logFile.empty()) {
        file.open(options.logFile, options.appendLog ? std::ios::app : std::ios::trunc);
        if (!file) {
            const int error = errno;
            err << "robocopy: FEHLER: Die Protokolldatei \"" << options.logFile
                << "\" kann nicht geschrieben werden: " << common::systemErrorText(error) << ".\n";
            logFailed = true;
        }
    }
    // Without a usable log file the log goes to standard output, so that it is not lost.
    const bool toConsole = options.logFile.empty() || options.tee || logFailed;
    LogSink log(toConsole ? &out : nullptr, file.is_open() ? &file : nullptr);

    Roots roots;
    const char *action = "";
    const int error = prepareRoots(options, roots, action);
    prepareExclusions(options, roots);
    // The header is written before the error check, so the log of a failed run still shows what
    // was asked.
    if (!options.noHeader) {
        log.write(formatHeader(options, shown(roots.source), shown(roots.destination), started));
    }
    if (error != 0) {
        // Only the action text tells a source failure from a destination one; the destination's
        // name-specific reason is used only for a destination failure.
        const bool sourceFailed = std::string(action).rfind("Quell", 0) == 0;
        log.write(formatError(
            std::time(nullptr), error, action, shown(sourceFailed ? roots.source : roots.destination),
            sourceFailed ? std::string() : common::targetNameErrorText(error, roots.destination)));
        return status::Fatal;
    }
    Counters counters;
    TreeCopy copy(options, roots, log, counters);
    {
        // The block ends the progress reporter before the summary is taken.
        const CopyProgress progress(progressFd, options, roots, counters);
        copy.run(workerCount());
    }
    const Summary summary = counters.snapshot();
    if (!options.noSummary) {
        const auto elapsed = std::chrono::steady_clock::now() - startClock;
        log.write(formatSummary(summary, std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(),
                                copy.waitedSeconds(), std::time(nullptr)));
    }
    out.flush();
    // Flushing the file here reveals late write errors; a file already reported as unusable is not
    // reported twice.
    if (!log.fileGood() && !logFailed) {
        err << "robocopy: FEHLER: Die Protokolldatei \"" << options.logFile << "\" wurde nicht vollständig "
            << "geschrieben.\n";
        logFailed = true;
    }
    // A log that could not be opened or completed adds the failure bit to the copy's status.
    return exitStatus(summary) | (logFailed ? status::Failures : 0);
}

} // namespace robo
