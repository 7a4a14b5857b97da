/*
 * Builds the stall watches that the waits keep: a name for the listener, an InactivityWatch fed by
 * a probe, and a clock that gives the watch its times. check and ended hand the elapsed
 * milliseconds to the watch and turn the event it returns into at most one listener call, with the
 * silence in whole seconds. runWatched lists the threads before the work starts, so its probe
 * counts only threads made since, and it checks on each pass of the served wait.
 */
#include "MyTools/ProgramStallCheck.h"

#include "MyTools/PathBytes.h"
#include "MyTools/ProcessActivity.h"
#include "MyTools/ServedWait.h"
#include "MyTools/StallListener.h"
#include "common/CommandLine.h"
#include "common/Companions.h"

#include <algorithm>

namespace {

// Everything after the last '/'; a path without one comes back whole, since lastIndexOf then gives
// -1.
QString fileName(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

qint64 stallLimitFromEnvironment()
{
    bool ok = false;
    const double minutes = qEnvironmentVariable("SICHERUNG_STALL_MINUTES").toDouble(&ok);
    // !(minutes > 0) also rejects NaN; an unset or unreadable variable leaves ok false.
    if (!ok || !(minutes > 0) || minutes > 1e6) {
        return kStallLimitMs;
    }
    // At least 1 ms: 0.00001 minutes is 0.6 ms, which the cast would cut to 0.
    return std::max<qint64>(1, static_cast<qint64>(minutes * 60 * 1000));
}

QString stalledProgramName(const QString &program, const QStringList &arguments)
{
    const bool commandProcessor =
        fileName(program).compare(QLatin1String(companion::CommandProcessorFile), Qt::CaseInsensitive) == 0;
    // For the command processor with "/c" and "robocopy a b", the first word of the second
    // argument gives "robocopy".
    if (commandProcessor && arguments.size() > 1 &&
        arguments[0].compare(QLatin1String("/c"), Qt::CaseInsensitive) == 0) {
        const std::vector<std::string> words =
            cmdline::splitCommandLine(pathToBytes(arguments[1]).toStdString());
        if (!words.empty() && !words.front().empty()) {
            return fileName(pathFromBytes(QByteArray::fromStdString(words.front())));
        }
    }
    return fileName(program);
}

ProgramStallCheck::ProgramStallCheck(pid_t pid, QString program, StallListener *listener, qint64 limitMs)
    : ProgramStallCheck([pid] { return processTreeWork(pid); }, std::move(program), listener, limitMs)
{
}

ProgramStallCheck::ProgramStallCheck(InactivityWatch::Probe probe, QString program, StallListener *listener,
                                     qint64 limitMs)
    : m_program(std::move(program)), m_listener(listener), m_watch(limitMs, std::move(probe))
{
    m_clock.start();
}

void ProgramStallCheck::check()
{
    if (m_listener != nullptr) {
        tell(m_watch.poll(m_clock.elapsed()));
    }
}

void ProgramStallCheck::ended()
{
    if (m_listener != nullptr) {
        tell(m_watch.ended(m_clock.elapsed()));
    }
}

void ProgramStallCheck::tell(InactivityWatch::Event event)
{
    switch (event) {
    case InactivityWatch::Event::Stalled:
        m_listener->stalled(m_program, m_watch.silentMs() / 1000);
        break;
    case InactivityWatch::Event::Resumed:
        m_listener->resumed(m_program, m_watch.silentMs() / 1000);
        break;
    case InactivityWatch::Event::None:
        break;
    }
}

void runWatched(const std::function<void()> &work, const QString &name, StallListener *listener,
                qint64 limitMs)
{
    // The work's threads are the ones that appear from here on: their counts tell whether it goes on.
    const std::vector<pid_t> before = listener != nullptr ? ownThreads() : std::vector<pid_t>();
    ProgramStallCheck stall([before] { return newThreadsWork(before); }, name, listener, limitMs);
    runServingEvents(work, [&stall] { stall.check(); });
    stall.ended();
}
