// Counts the ticks of a 50 ms timer on the calling thread: how often its events were served while work ran
// beside them. Work done on the calling thread itself lets it tick not at all.
#pragma once

#include <QObject>
#include <QTimer>

class ServedTicks {
public:
    ServedTicks()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_count; });
        m_timer.start(50);
    }
    ServedTicks(const ServedTicks &) = delete;
    ServedTicks &operator=(const ServedTicks &) = delete;

    int count() const { return m_count; }

private:
    QTimer m_timer;
    int m_count = 0;
};
