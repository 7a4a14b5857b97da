#include "robocopy/Retries.h"

#include "robocopy/CopyRun.h"

#include <cerrno>
#include <chrono>
#include <thread>

namespace robo {

namespace {

// Errors that the same call meets again however long it waits: the target cannot do it at all (a link or
// a name that an exFAT or FAT target cannot hold, a name too long for it, a file too big for it), it is not
// allowed, or the target is full. A full target would only have the file written again up to the same
// place, and every file left would wait in turn: hours on a full stick.
bool retryCannotHelp(int error)
{
    return error == ENOSYS || error == EOPNOTSUPP || error == EINVAL || error == ENAMETOOLONG ||
           error == EPERM || error == EFBIG || error == ENOSPC || error == EDQUOT;
}

} // namespace

Outcome Retries::run(const std::function<CopyResult()> &step, const std::string &path)
{
    const int waitSeconds = m_run.options.waitSeconds;
    for (int tries = 0;; ++tries) {
        const CopyResult result = step();
        if (result.error == 0) {
            return Outcome::Done;
        }
        if (result.sourceVanished) {
            return Outcome::Vanished;
        }
        if (result.permanent) {
            return Outcome::Failed;
        }
        m_run.logError(result.error, result.action, path, result.nameRefused);
        if (result.nameRefused || retryCannotHelp(result.error)) {
            return Outcome::Failed;
        }
        if (tries >= m_run.options.retries) {
            m_run.log.write("FEHLER: Wiederholungsgrenze überschritten.\n");
            return Outcome::Failed;
        }
        m_run.log.write("Warte " + std::to_string(waitSeconds) + " Sekunden... Neuer Versuch...\n");
        std::this_thread::sleep_for(std::chrono::seconds(waitSeconds));
        m_waited += waitSeconds;
    }
}

} // namespace robo
