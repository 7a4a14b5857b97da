#include "MyTools/InactivityWatch.h"

#include <algorithm>

namespace {

// Often enough that a stall is told soon after the limit, seldom enough that reading /proc costs nothing.
constexpr qint64 kLongestSampleMs = 10 * 1000;

} // namespace

InactivityWatch::InactivityWatch(qint64 limitMs, Probe probe)
    : m_limitMs(limitMs), m_sampleMs(std::clamp<qint64>(limitMs / 4, 1, kLongestSampleMs)),
      m_probe(std::move(probe))
{
}

InactivityWatch::Event InactivityWatch::poll(qint64 nowMs)
{
    if (m_lastSampleAt && nowMs - *m_lastSampleAt < m_sampleMs) {
        return Event::None;
    }
    const bool first = !m_lastSampleAt;
    m_lastSampleAt = nowMs;
    const std::optional<WorkSample> sample = m_probe();
    if (!sample) {
        return Event::None;
    }
    if (first) {
        m_atLastWork = *sample;
        m_lastWorkAt = nowMs;
        return Event::None;
    }
    // A child that ended takes its counters along: any change, down as well as up, is work.
    const qint64 silence = nowMs - m_lastWorkAt;
    const bool worked = sample->io != m_atLastWork.io || sample->cpuMs < m_atLastWork.cpuMs ||
                        sample->cpuMs - m_atLastWork.cpuMs >=
                            static_cast<std::uint64_t>(std::max<qint64>(1, silence / kIdleCpuShare));
    if (worked) {
        m_atLastWork = *sample;
        m_lastWorkAt = nowMs;
        if (m_stalled) {
            m_stalled = false;
            m_silentMs = silence;
            return Event::Resumed;
        }
        return Event::None;
    }
    if (!m_stalled && silence >= m_limitMs) {
        m_stalled = true;
        m_silentMs = silence;
        return Event::Stalled;
    }
    return Event::None;
}

InactivityWatch::Event InactivityWatch::ended(qint64 nowMs)
{
    if (!m_stalled) {
        return Event::None;
    }
    m_stalled = false;
    m_silentMs = nowMs - m_lastWorkAt;
    return Event::Resumed;
}
