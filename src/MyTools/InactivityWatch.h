// Decides from samples of a program's work whether it has stalled: the counters of what it read and wrote did
// not move, and it used next to no processor time, for a given time. Pure: the samples come from a probe.
#pragma once

#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <optional>

// What a program (with its children) has done so far.
struct WorkSample {
    std::uint64_t io = 0;    // read and write calls and their bytes, as the kernel counts them
    std::uint64_t cpuMs = 0; // processor time
};

class InactivityWatch {
public:
    enum class Event { None, Stalled, Resumed };
    // Nothing when the program's work cannot be read (then no stall is ever told).
    using Probe = std::function<std::optional<WorkSample>()>;

    // A program that used less than this share of a silence in processor time (1/50) was waiting (a timer
    // thread waking up), not working.
    static constexpr qint64 kIdleCpuShare = 50;

    InactivityWatch(qint64 limitMs, Probe probe);

    // Called as often as the waiting loop likes; the probe is asked at most every sampleMs(). Stalled once
    // the program has done nothing for limitMs; Resumed at the first sample with work after that.
    Event poll(qint64 nowMs);
    // The work has ended (the program exited): Resumed when it was stalled, as it went on to its end.
    Event ended(qint64 nowMs);

    // The length of the silence that the last Stalled or Resumed was about, in milliseconds.
    qint64 silentMs() const { return m_silentMs; }
    qint64 sampleMs() const { return m_sampleMs; }

private:
    qint64 m_limitMs;
    qint64 m_sampleMs;
    Probe m_probe;
    std::optional<qint64> m_lastSampleAt;
    qint64 m_lastWorkAt = 0;
    WorkSample m_atLastWork;
    bool m_stalled = false;
    qint64 m_silentMs = 0;
};
