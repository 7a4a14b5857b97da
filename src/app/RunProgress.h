// The progress of the run's current step as one line of text: the step's name (the run names each copy and
// archive as it starts it), the files and bytes done of the totals from the companion program's records, and
// the time left once it can be estimated. The text goes to a display (the window's title, a terminal line)
// whenever it changes, an empty text when the step's program has ended.
#pragma once

#include "MyTools/ProgressListener.h"

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <optional>

class RunProgress : public ProgressListener {
public:
    using Display = std::function<void(const QString &text)>;

    void setDisplay(Display display) { m_display = std::move(display); }

    // A step begins, named as the user reads it ("Kopie 1", "ZIP 1: Fotos").
    void stepStarted(const QString &step);
    void progress(const progress::Record &record) override;
    void progressEnded() override;

    // What the display shows now.
    QString text() const { return m_shown; }

    // The text for a step, its newest record (if any) and the milliseconds it has run.
    static QString describe(const QString &step, const std::optional<progress::Record> &record,
                            qint64 elapsedMs);
    // The share done, 0 to 1, each file weighing like 64 KiB of data; nothing while the totals still grow.
    static std::optional<double> fraction(const progress::Record &record);
    // Seconds left at the pace so far, once the step has run 3 seconds and 1 % is done, until all is.
    static std::optional<qint64> secondsLeft(const progress::Record &record, qint64 elapsedMs);
    // "512 Bytes", "12,3 KB", "350 MB", "1,2 GB" (1 KB = 1024 bytes).
    static QString bytesText(quint64 bytes);
    // "0:42", "12:05", "1:02:05".
    static QString durationText(qint64 seconds);

private:
    void show(const QString &text);

    Display m_display;
    QString m_step;
    std::optional<progress::Record> m_record;
    QElapsedTimer m_clock;
    QString m_shown;
};
