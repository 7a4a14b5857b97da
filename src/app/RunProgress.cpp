/*
 * Keeps the current step's name, its newest progress record and a clock started with the step, and
 * turns them into one line through describe. stepStarted resets the record and the clock. progress
 * stores each record and measures time from the step's start, or from the first record if no step
 * was started. progressEnded clears everything and shows an empty text. show passes a text to the
 * display only when it differs from the last one, so repeated identical records cause no redraw.
 */
#include "RunProgress.h"

#include <QLocale>
#include <QStringList>
#include <cmath>

namespace {

// What one file costs beside its bytes (opening, creating, its entry): many small files take time too.
constexpr double kFileWeight = 64.0 * 1024;
// secondsLeft gives nothing until 3000 ms have passed and 1 % is done.
constexpr qint64 kEstimateAfterMs = 3000;
constexpr double kEstimateAfterShare = 0.01;

const QLocale &german()
{
    // Built once; it gives German separators, as in "1.234 Dateien" or "12,3 KB".
    static const QLocale locale(QLocale::German, QLocale::Germany);
    return locale;
}

QString filesText(quint64 count)
{
    return count == 1 ? QStringLiteral("Datei") : QStringLiteral("Dateien");
}

} // namespace

void RunProgress::stepStarted(const QString &step)
{
    m_step = step;
    m_record.reset();
    m_clock.start();
    show(describe(m_step, m_record, 0));
}

void RunProgress::progress(const progress::Record &record)
{
    if (!m_clock.isValid()) {
        m_clock.start();
    }
    m_record = record;
    show(describe(m_step, m_record, m_clock.elapsed()));
}

void RunProgress::progressEnded()
{
    m_step.clear();
    m_record.reset();
    m_clock.invalidate();
    show(QString());
}

void RunProgress::show(const QString &text)
{
    if (text == m_shown) {
        return;
    }
    m_shown = text;
    if (m_display) {
        m_display(text);
    }
}

QString RunProgress::describe(const QString &step, const std::optional<progress::Record> &record,
                              qint64 elapsedMs)
{
    const QString name = step.isEmpty() ? QStringLiteral("Sicherung") : step;
    if (!record) {
        return name;
    }
    const QLocale &de = german();
    QStringList parts;
    if (const std::optional<double> share = fraction(*record)) {
        // floor keeps 99.6 % at 99 %, so 100 % appears only when everything is done.
        parts << QStringLiteral("%1 %").arg(static_cast<int>(std::floor(*share * 100)));
        parts << QStringLiteral("%1 von %2 %3")
                     .arg(de.toString(qulonglong(record->filesDone)),
                          de.toString(qulonglong(record->filesTotal)), filesText(record->filesTotal));
        parts << QStringLiteral("%1 von %2").arg(bytesText(record->bytesDone), bytesText(record->bytesTotal));
        if (const std::optional<qint64> left = secondsLeft(*record, elapsedMs)) {
            parts << QStringLiteral("noch ") + durationText(*left);
        }
    } else {
        parts << QStringLiteral("%1 %2").arg(de.toString(qulonglong(record->filesDone)),
                                             filesText(record->filesDone));
        parts << bytesText(record->bytesDone);
    }
    return name + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

std::optional<double> RunProgress::fraction(const progress::Record &record)
{
    if (!record.totalKnown) {
        return std::nullopt;
    }
    // Example: 10 files of 1 MiB each weigh 10 × (1 048 576 + 65 536) = 11 141 120; after 5 of
    // them the share is exactly 0.5.
    const double total =
        static_cast<double>(record.bytesTotal) + kFileWeight * static_cast<double>(record.filesTotal);
    // No bytes and no files counts as done, instead of dividing by zero.
    if (total <= 0) {
        return 1.0;
    }
    const double done =
        static_cast<double>(record.bytesDone) + kFileWeight * static_cast<double>(record.filesDone);
    return qBound(0.0, done / total, 1.0);
}

std::optional<qint64> RunProgress::secondsLeft(const progress::Record &record, qint64 elapsedMs)
{
    const std::optional<double> share = fraction(record);
    if (!share || *share < kEstimateAfterShare || *share >= 1.0 || elapsedMs < kEstimateAfterMs) {
        return std::nullopt;
    }
    // Scales the elapsed time by what is left over what is done: 60 s at a share of 0.25 gives 60
    // × 0.75 / 0.25 = 180 s, and ceil rounds any fraction up.
    const double left = static_cast<double>(elapsedMs) / 1000.0 * (1.0 - *share) / *share;
    return static_cast<qint64>(std::ceil(left));
}

QString RunProgress::bytesText(quint64 bytes)
{
    if (bytes < 1024) {
        return QStringLiteral("%1 Bytes").arg(bytes);
    }
    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes) / 1024;
    int unit = 0;
    // Stops at PB (index 4), so larger amounts show as thousands of PB.
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    // One decimal below 100: 1536 bytes gives "1,5 KB", and 150 MiB gives "150 MB".
    const int decimals = value < 100 ? 1 : 0;
    return german().toString(value, 'f', decimals) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString RunProgress::durationText(qint64 seconds)
{
    // Hours do not wrap into days: 90 000 s gives "25:00:00".
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    if (h > 0) {
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}
