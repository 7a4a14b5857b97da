// One ordered record of what the fakes were asked to do, shared by several fakes so that a test can check the
// order of work across services and window.
#pragma once

#include <QStringList>

struct FakeJournal {
    QStringList events;

    void add(const QString &event) { events << event; }

    // The events that start with one of the prefixes, in their order.
    QStringList only(const QStringList &prefixes) const
    {
        QStringList out;
        for (const QString &e : events) {
            for (const QString &p : prefixes) {
                if (e.startsWith(p)) {
                    out << e;
                    break;
                }
            }
        }
        return out;
    }
};

inline void journalAdd(FakeJournal *journal, const QString &event)
{
    if (journal) {
        journal->add(event);
    }
}
