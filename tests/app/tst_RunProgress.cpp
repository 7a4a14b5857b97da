// The progress line of a step: its text from the companion program's records, and what the display is told.
#include "app/RunProgress.h"

#include <QTest>

// Registers std::optional<progress::Record> with Qt's meta-type system, which QTest::addColumn
// needs before it can hold the optional record as a data column.
Q_DECLARE_METATYPE(std::optional<progress::Record>)

namespace {
// A binary megabyte (1048576 bytes), the unit the expected texts divide by: 59000000 bytes is
// 56,27 of them, shown as "56,3 MB".
constexpr std::uint64_t MB = 1024 * 1024;
}

class TestRunProgress : public QObject {
    Q_OBJECT

private slots:
    void describe_data();
    void describe();
    void bytesAndDuration();
    void displayFollowsTheStep();
};

void TestRunProgress::describe_data()
{
    using R = progress::Record;
    QTest::addColumn<QString>("step");
    QTest::addColumn<std::optional<progress::Record>>("record");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<QString>("text");
    QTest::newRow("started, no record yet") << "Kopie 1" << std::optional<R>() << qint64(0) << "Kopie 1";
    // A record whose last field is false has no totals yet, so the expected text gives only the
    // counts done, with no percent and no "von".
    QTest::newRow("totals still growing") << "Kopie 1" << std::optional<R>(R{1234, 0, 59000000, 0, false})
                                          << qint64(5000) << "Kopie 1: 1.234 Dateien, 56,3 MB";
    // Each file weighs like 64 KiB: 36 % here, where the bytes alone would say 36 % and the files 37 %.
    const R midway{14800, 40000, 1229 * MB, 3379 * MB, true};
    // Worked through the weighting: done is 1229 MB plus 14800 × 64 KiB (925 MB), so 2154 MB, of
    // 3379 MB plus 40000 × 64 KiB (2500 MB), so 5879 MB; 2154 / 5879 is 36.6 %, shown as 36. At
    // 2999 ms the expected text has no time left.
    QTest::newRow("too early to tell the time")
        << "ZIP 2: Fotos" << std::optional<R>(midway) << qint64(2999)
        << "ZIP 2: Fotos: 36 %, 14.800 von 40.000 Dateien, 1,2 GB von 3,3 GB";
    // After 20 s for 2154 of 5879 weighted MB, the remaining 3725 MB take 20 × 3725 / 2154 ≈ 34.6
    // s, shown as "0:35".
    QTest::newRow("time left") << "Kopie 1" << std::optional<R>(midway) << qint64(20000)
                               << "Kopie 1: 36 %, 14.800 von 40.000 Dateien, 1,2 GB von 3,3 GB, noch 0:35";
    // Almost nothing done after a full minute: the expected text gives no time left, since an
    // estimate from so little would not mean anything.
    QTest::newRow("too little done to tell")
        << "Kopie 1" << std::optional<R>(R{0, 40000, 10 * MB, 3379 * MB, true}) << qint64(60000)
        << "Kopie 1: 0 %, 0 von 40.000 Dateien, 10,0 MB von 3,3 GB";
    QTest::newRow("all done") << "Kopie 1" << std::optional<R>(R{3, 3, 30, 30, true}) << qint64(9000)
                              << "Kopie 1: 100 %, 3 von 3 Dateien, 30 Bytes von 30 Bytes";
    // One file takes the singular "Datei"; every other count takes "Dateien".
    QTest::newRow("one file") << "ZIP 1" << std::optional<R>(R{0, 1, 0, 100, true}) << qint64(0)
                              << "ZIP 1: 0 %, 0 von 1 Datei, 0 Bytes von 100 Bytes";
    // Totals of zero are expected to read as finished (100 %), not as a division by zero.
    QTest::newRow("nothing to do") << "ZIP 1" << std::optional<R>(R{0, 0, 0, 0, true}) << qint64(0)
                                   << "ZIP 1: 100 %, 0 von 0 Dateien, 0 Bytes von 0 Bytes";
}

void TestRunProgress::describe()
{
    QFETCH(QString, step);
    QFETCH(std::optional<progress::Record>, record);
    QFETCH(qint64, elapsedMs);
    QFETCH(QString, text);
    QCOMPARE(RunProgress::describe(step, record, elapsedMs), text);
}

void TestRunProgress::bytesAndDuration()
{
    // Binary steps of 1024 with a decimal comma; the rows expect one decimal at 1,0 KB, 99,5 MB
    // and 5,0 TB, and none at 350 MB.
    const struct {
        quint64 bytes;
        const char *text;
    } sizes[] = {{0, "0 Bytes"},        {1023, "1023 Bytes"},   {1024, "1,0 KB"},
                 {1536, "1,5 KB"},      {350 * MB, "350 MB"},   {99 * MB + MB / 2, "99,5 MB"},
                 {1536 * MB, "1,5 GB"}, {5 * MB * MB, "5,0 TB"}};
    for (const auto &row : sizes)
        QCOMPARE(RunProgress::bytesText(row.bytes), QString::fromUtf8(row.text));
    const struct {
        qint64 seconds;
        const char *text;
    } times[] = {{0, "0:00"}, {42, "0:42"}, {725, "12:05"}, {3725, "1:02:05"}};
    for (const auto &row : times)
        QCOMPARE(RunProgress::durationText(row.seconds), QString::fromUtf8(row.text));
}

// The display hears the step at once, each new state, and an empty text when the program has ended.
void TestRunProgress::displayFollowsTheStep()
{
    RunProgress progress;
    QStringList shown;
    progress.setDisplay([&shown](const QString &text) { shown << text; });
    progress.stepStarted(QStringLiteral("Kopie 1"));
    progress.progress({1, 2, 10, 20, true});
    // An identical record a second time must not reach the display again, as the expected list
    // below shows.
    progress.progress({1, 2, 10, 20, true}); // the same again: not shown twice
    progress.progressEnded();
    // The list is in parentheses because its braces hold commas, which the QCOMPARE macro would
    // otherwise split into arguments.
    QCOMPARE(shown, (QStringList{"Kopie 1", "Kopie 1: 50 %, 1 von 2 Dateien, 10 Bytes von 20 Bytes", ""}));
    // After progressEnded the stored text is empty as well, not only the last text the display was
    // given.
    QCOMPARE(progress.text(), QString());
}

QTEST_GUILESS_MAIN(TestRunProgress)
#include "tst_RunProgress.moc"
