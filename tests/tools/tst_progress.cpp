// The progress side channel that the companion programs share with the program: the record's text, the
// descriptor named in the environment, and the reporter on a real pipe.
#include "common/ProgressChannel.h"

#include <QTest>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

// Tests the progress side channel in three parts. progress::format and progress::parse turn a
// Record into one line of text and back. descriptorFromEnvironment reads a descriptor number from
// progress::EnvironmentVariable. progress::Reporter calls a callback at a set interval and writes
// the records it gets to a real pipe. The metatype declaration lets Record serve as a QTest data
// column. PipeEnds owns both ends of a close-on-exec pipe and closes whichever are still open;
// drain reads whatever the pipe holds at that moment without waiting.
Q_DECLARE_METATYPE(progress::Record)

namespace {

struct PipeEnds {
    // -1 marks an end that is not open; if pipe2 fails, both ends stay -1 and the destructor
    // closes nothing.
    int read = -1;
    int write = -1;
    PipeEnds()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~PipeEnds()
    {
        for (const int fd : {read, write}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
};

// Everything the pipe holds now, as lines.
QStringList drain(int fd)
{
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    QByteArray bytes;
    char buffer[4096];
    ssize_t n = 0;
    // With O_NONBLOCK set above, read returns -1 as soon as the pipe is empty instead of waiting,
    // and 0 once the writer is closed; either one ends the loop.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, n);
    }
    // SkipEmptyParts drops the empty piece after the final newline.
    return QString::fromLatin1(bytes).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class TestProgress : public QObject {
    Q_OBJECT

private slots:
    void recordText_data();
    void recordText();
    void notARecord_data();
    void notARecord();
    void descriptorFromEnvironment();
    void reporterWritesChangesAndTheLast();
    void reporterNeverBlocksNorDies();
};

void TestProgress::recordText_data()
{
    QTest::addColumn<progress::Record>("record");
    QTest::addColumn<QString>("line");
    QTest::newRow("known") << progress::Record{3, 40000, 1024, 9000000000ULL, true}
                           << "progress 3 40000 1024 9000000000";
    // An unknown total prints both totals as "?". The fields behind them are 0 here, so parsing
    // the line back gives the same record.
    QTest::newRow("growing") << progress::Record{3, 0, 1024, 0, false} << "progress 3 ? 1024 ?";
    QTest::newRow("nothing yet") << progress::Record{0, 0, 0, 0, true} << "progress 0 0 0 0";
}

void TestProgress::recordText()
{
    QFETCH(progress::Record, record);
    QFETCH(QString, line);
    // format ends the line with a newline; parse is given the line without it.
    QCOMPARE(QString::fromStdString(progress::format(record)), line + '\n');
    const std::optional<progress::Record> back = progress::parse(line.toStdString());
    QVERIFY(back);
    QCOMPARE(back->filesDone, record.filesDone);
    QCOMPARE(back->totalKnown, record.totalKnown);
    QVERIFY(*back == record);
}

void TestProgress::notARecord_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("empty") << "";
    QTest::newRow("other text") << "Neues Verz.  200  /home/anna/";
    QTest::newRow("too few") << "progress 1 2 3";
    QTest::newRow("too many") << "progress 1 2 3 4 5";
    QTest::newRow("negative") << "progress -1 2 3 4";
    QTest::newRow("done unknown") << "progress ? 2 3 4";
    QTest::newRow("one total unknown") << "progress 1 ? 3 4";
    QTest::newRow("trailing blank") << "progress 1 2 3 4 ";
    // The last field is larger than the largest 64-bit value, so it must be refused rather than
    // wrap around.
    QTest::newRow("too large") << "progress 1 2 3 99999999999999999999999";
}

void TestProgress::notARecord()
{
    QFETCH(QString, line);
    QVERIFY(!progress::parse(line.toStdString()));
}

void TestProgress::descriptorFromEnvironment()
{
    const PipeEnds pipe;
    const struct {
        const char *value; // null: unset
        int expected;
    } rows[] = {
        {nullptr, -1}, {"", -1}, {"x", -1}, {"3x", -1}, {"-1", -1}, {"999", -1},
    };
    for (const auto &row : rows) {
        if (row.value) {
            qputenv(progress::EnvironmentVariable, row.value);
        } else {
            qunsetenv(progress::EnvironmentVariable);
        }
        QCOMPARE(progress::descriptorFromEnvironment(), row.expected);
    }
    // The write end of an open pipe is accepted as it is.
    qputenv(progress::EnvironmentVariable, QByteArray::number(pipe.write));
    QCOMPARE(progress::descriptorFromEnvironment(), pipe.write);
    // Unset again, so the slots that follow start without the variable.
    qunsetenv(progress::EnvironmentVariable);
}

// The reporter writes each new state; whatever it skipped in between, the last state always arrives.
void TestProgress::reporterWritesChangesAndTheLast()
{
    const PipeEnds pipe;
    // Atomic, because the reporter's callback reads it on another thread while the loop below
    // writes it.
    std::atomic<std::uint64_t> done{0};
    {
        progress::Reporter reporter(
            pipe.write,
            [&] {
                return progress::Record{done, 10, done * 100, 1000, true};
            },
            std::chrono::milliseconds(5));
        for (int i = 1; i <= 10; ++i) {
            done = i;
            QTest::qSleep(2);
        }
    }
    const QStringList lines = drain(pipe.read);
    QVERIFY(!lines.isEmpty());
    // The final state: 10 of 10 files done, and 10 × 100 = 1000 of 1000 bytes.
    QCOMPARE(lines.last(), QStringLiteral("progress 10 10 1000 1000"));
    // removeDuplicates returns how many entries it removed, so 0 means no record was written twice
    // in a row or anywhere else.
    QCOMPARE(QStringList(lines).removeDuplicates(), 0);
    for (const QString &line : lines) {
        QVERIFY2(progress::parse(line.toStdString()), qPrintable(line));
    }
}

// A reader that does not read leaves the reporter dropping records; one that has gone away ends it; neither
// blocks the work nor kills the program with SIGPIPE.
void TestProgress::reporterNeverBlocksNorDies()
{
    {
        const PipeEnds full;
        ::fcntl(full.write, F_SETFL, O_NONBLOCK);
        const std::string filler(4096, 'x');
        // Writes until the non-blocking write fails, which leaves the pipe full. The descriptor is
        // then made blocking again, so a reporter that waited for room would hang here.
        while (::write(full.write, filler.data(), filler.size()) > 0) {
        }
        ::fcntl(full.write, F_SETFL, 0);
        // Counts the callback's calls; QTRY_VERIFY passing shows that the reporter keeps asking
        // for records while none can be written.
        std::atomic<int> calls{0};
        progress::Reporter reporter(
            full.write,
            [&] {
                return progress::Record{std::uint64_t(++calls), 0, 0, 0, false};
            },
            std::chrono::milliseconds(1));
        QTRY_VERIFY(calls > 5);
    }
    PipeEnds gone;
    ::close(gone.read);
    // The read end is closed by hand, so writes now go to a pipe without a reader; setting -1
    // keeps the destructor from closing it a second time.
    gone.read = -1;
    std::atomic<int> calls{0};
    {
        progress::Reporter reporter(
            gone.write,
            [&] {
                return progress::Record{std::uint64_t(++calls), 0, 0, 0, false};
            },
            std::chrono::milliseconds(1));
        QTRY_VERIFY(calls > 5);
    }
    // Still alive: SIGPIPE went to the reporter's thread, blocked there.
    QVERIFY(calls > 5);
}

QTEST_GUILESS_MAIN(TestProgress)
#include "tst_progress.moc"
