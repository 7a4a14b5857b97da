/*
 * Builds what every part of one tree copy shares: the file-copy flags drawn from the switches and
 * the destination's file system, the /XD test for a subfolder, and the two log helpers through
 * which errors and per-entry lines reach the log.
 */
#include "robocopy/CopyRun.h"

#include "common/NameMask.h"
#include "common/RefusedName.h"
#include "robocopy/LogFormat.h"

#include <algorithm>
#include <ctime>

namespace robo {

namespace {

CopyFlags copyFlags(const Options &options, const Roots &roots)
{
    CopyFlags flags;
    flags.keepMode = options.keepMode;
    flags.keepTimes = options.keepTimes;
    // A destination with 2-second times is also taken as one that may refuse permission bits, so
    // there an EPERM or EOPNOTSUPP from fchmod does not fail the copy.
    flags.ignoreModeErrors = roots.coarseTimes;
    flags.largestFile = roots.largestFile;
    return flags;
}

} // namespace

bool Roots::excluded(const std::string &name, const struct stat &folder) const
{
    // A folder matches by its device and inode pair first, so any spelling of an /XD path is
    // caught; otherwise its name is tested against each /XD pattern.
    const auto id = std::make_pair(folder.st_dev, folder.st_ino);
    return std::find(excludedFolders.begin(), excludedFolders.end(), id) != excludedFolders.end() ||
           std::any_of(excludedNames.begin(), excludedNames.end(),
                       [&name](const std::string &mask) { return namemask::matchesMask(mask, name); });
}

CopyRun::CopyRun(const Options &options, const Roots &roots, LogSink &log, Counters &counters)
    : options(options), roots(roots), log(log), counters(counters), flags(copyFlags(options, roots))
{
}

void CopyRun::logError(int error, const char *action, const std::string &path, bool atTarget) const
{
    log.write(formatError(std::time(nullptr), error, action, path,
                          atTarget ? common::targetNameErrorText(error, path) : std::string()));
}

void CopyRun::logEntry(std::string_view label, const std::string &amount, const std::string &path,
                       bool isDir) const
{
    if (!(isDir ? options.noDirList : options.noFileList)) {
        log.write(formatEntry(label, amount, path));
    }
}

} // namespace robo
