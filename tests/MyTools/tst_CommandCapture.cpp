/*
 * Tests LinuxCommandCapture by running svchelper through the built Cmd.exe and checking the lines
 * given to the callback, the exit status in the result, and the reason when it fails. init makes a
 * fresh temporary folder before each test, which capture uses as working folder, while the program
 * folder is the build's binary folder. cannotStart and lookupOrder point PATH at folders inside
 * the temporary folder, so the lookup of Cmd.exe sees only what the test made. The progress and
 * stall tests hand in RecordingProgress and RecordingStall listeners and compare the events they
 * recorded.
 */
#include "MyTools/LinuxCommandCapture.h"
#include "common/RecordingProgress.h"
#include "common/RecordingStall.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Makes a file that only has to pass for a program: one shell line with owner read and execute
// bits, enough for lookupOrder, which asks where Cmd.exe is found and never runs it; the QVERIFY
// here ends only this helper.
void makeProgram(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
}

// Builds a command line that starts svchelper, whose path SVCHELPER holds, with the given mode and
// arguments; it reaches the command processor as one string.
QString helper(const QString &args)
{
    return QStringLiteral(SVCHELPER " ") + args;
}

} // namespace

class TestCommandCapture : public QObject {
    Q_OBJECT

private slots:
    void init();
    void output_data();
    void output();
    void largeOutputNoLossNoHang();
    void readsUntilEveryWriterHasEnded();
    void exitStatusPassedThrough();
    void cannotStart_data();
    void cannotStart();
    void lookupOrder();
    void progressThroughTheCommandProcessor();
    void stallOfTheCommandIsTold();

private:
    // Runs commandLine with the build's Cmd.exe in the test's temporary folder and appends every
    // line passed to the callback to *lines.
    CaptureResult capture(const QString &commandLine, QStringList *lines);

    // Replaced by init before each test, which removes the previous folder, so each test starts in
    // an empty one.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_programDir;
};

void TestCommandCapture::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_programDir = QStringLiteral(SICHERUNG_BIN_DIR); // the built command processor, run for real
    // Every test needs the real command processor; if it is not there, this check fails each test
    // before it runs.
    QVERIFY(QFileInfo(m_programDir + "/Cmd.exe").isExecutable());
}

CaptureResult TestCommandCapture::capture(const QString &commandLine, QStringList *lines)
{
    LinuxCommandCapture capture(m_programDir);
    return capture.run(commandLine, m_dir->path(), [lines](const QString &line) { *lines << line; });
}

void TestCommandCapture::output_data()
{
    // hexReads is the argument list of svchelper's emit mode: each space-separated group is
    // written with a write of its own, so a row can split a line or a UTF-8 character across
    // writes.
    QTest::addColumn<QString>("hexReads");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("CR LF") << "6162630d0a" << QStringList{"abc"};
    QTest::newRow("LF, CR, tab, zero byte")
        << "6f6e650a74770d 6f0d 61096200630a" << QStringList{"one", "tw", "o", "abc"};
    // Empty lines are not passed on: two line ends with nothing between them give no lines at all.
    QTest::newRow("empty lines") << "0d0a0d0a" << QStringList{};
    QTest::newRow("UTF-8 split between writes")
        << "47726fc3 b665e282 ac0a" << QStringList{QString::fromUtf8("Groöe€")};
    // Output that ends without a line end still gives its last line.
    QTest::newRow("tail without line end") << "6f6b0a7461696c" << QStringList{"ok", "tail"};
}

void TestCommandCapture::output()
{
    QFETCH(QString, hexReads);
    QFETCH(QStringList, lines);
    QStringList got;
    const CaptureResult result = capture(helper("emit " + hexReads), &got);
    // A failed result carries its reason, which becomes the failure message.
    QVERIFY2(result, qPrintable(result.reason()));
    QCOMPARE(result->exitStatus, 0);
    QCOMPARE(got, lines);
}

void TestCommandCapture::largeOutputNoLossNoHang()
{
    // About 1.1 MiB, far beyond the pipe's buffer.
    const int count = 20000;
    QStringList expected;
    for (int i = 0; i < count; ++i) {
        // Must match the text of svchelper's lines mode exactly, so a lost, doubled or cut line
        // shows in the comparison.
        expected << QStringLiteral("Zeile %1 ..............................................").arg(i);
    }
    QStringList got;
    const CaptureResult result = capture(helper("lines " + QString::number(count)), &got);
    QVERIFY2(result, qPrintable(result.reason()));
    QCOMPARE(result->exitStatus, 0);
    QCOMPARE(got, expected);
}

void TestCommandCapture::readsUntilEveryWriterHasEnded()
{
    QStringList got;
    // In late-child mode the parent ends at once and its child writes 300 ms later to the same
    // output; the capture must go on reading until that writer has ended too.
    const CaptureResult result = capture(helper("late-child"), &got);
    QVERIFY2(result, qPrintable(result.reason()));
    QCOMPARE(got, (QStringList{"parent", "child late"}));
}

void TestCommandCapture::exitStatusPassedThrough()
{
    QStringList got;
    const CaptureResult result = capture(helper("exit 7"), &got);
    QVERIFY2(result, qPrintable(result.reason()));
    QCOMPARE(result->exitStatus, 7);
    QCOMPARE(got, QStringList{"Ende mit Fehler"}); // standard error arrives in the same stream
}

void TestCommandCapture::cannotStart_data()
{
    QTest::addColumn<bool>("withProcessor");
    QTest::addColumn<QString>("workDir");
    QTest::newRow("no Cmd.exe anywhere") << false << QString();
    QTest::newRow("missing workDir") << true << QStringLiteral("missing/folder");
}

void TestCommandCapture::cannotStart()
{
    QFETCH(bool, withProcessor);
    QFETCH(QString, workDir);
    // PATH names a folder never made, so Cmd.exe is found neither there nor, in the first row, in
    // the program folder; in the second row it is found but the working folder is missing.
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", m_dir->filePath("empty").toUtf8());
    LinuxCommandCapture capture(withProcessor ? m_programDir : m_dir->filePath("noprog"));
    QStringList got;
    const CaptureResult result =
        capture.run(helper("emit 410a"), workDir.isEmpty() ? m_dir->path() : m_dir->filePath(workDir),
                    [&got](const QString &line) { got << line; });
    // Restored before any check, so a failing check does not leave PATH changed for the tests
    // after it.
    qputenv("PATH", oldPath);
    QVERIFY(!result);
    QVERIFY(result.reason().startsWith("Cmd.exe kann nicht gestartet werden: "));
    // When the command could not start, nothing may reach the callback.
    QVERIFY(got.isEmpty());
}

void TestCommandCapture::lookupOrder()
{
    // Three folders, none made yet: the program folder, the working folder and the one PATH names.
    const QString prog = m_dir->filePath("p"), work = m_dir->filePath("w"), path = m_dir->filePath("path");
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", path.toUtf8());
    LinuxCommandCapture capture(prog);
    // With no Cmd.exe anywhere the lookup gives an empty string; each makeProgram then adds a
    // place that ranks higher, so the answer moves from PATH to the working folder to the program
    // folder.
    QCOMPARE(capture.findCommandProcessor(work), QString());
    makeProgram(path + "/Cmd.exe");
    QCOMPARE(capture.findCommandProcessor(work), path + "/Cmd.exe");
    makeProgram(work + "/Cmd.exe");
    QCOMPARE(capture.findCommandProcessor(work), work + "/Cmd.exe");
    makeProgram(prog + "/Cmd.exe");
    QCOMPARE(capture.findCommandProcessor(work), prog + "/Cmd.exe");
    qputenv("PATH", oldPath);
}

// Through Cmd.exe the command keeps the channel: its records reach the listener, none reaches the lines.
void TestCommandCapture::progressThroughTheCommandProcessor()
{
    RecordingProgress progress;
    // The progress listener is what the channel's records must reach; svchelper finds the channel
    // through SICHERUNG_PROGRESS_FD and names it in its one line of output.
    LinuxCommandCapture capture(m_programDir, &progress);
    QStringList lines;
    const CaptureResult result =
        capture.run(helper("progress"), m_dir->path(), [&lines](const QString &line) { lines << line; });
    QVERIFY2(result, qPrintable(result.reason()));
    QCOMPARE(result->exitStatus, 0);
    // Only the "channel N" line reaches the lines; the progress records and the text written on
    // the channel between them do not.
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith("channel "));
    // Only the last record and the end event are compared; the earlier events, among them the
    // record split over two writes, are left out.
    QCOMPARE(progress.events.mid(progress.events.size() - 2), (QStringList{"progress 3 3 30 30", "end"}));
}

// The command's child does nothing for 1.2 s, writes, and does nothing for 1.2 s again; the limit is 0.4 s.
// Its end ends the second stall.
void TestCommandCapture::stallOfTheCommandIsTold()
{
    RecordingStall stall;
    // No progress listener, a stall listener, and a limit of 400, which the comment above gives as
    // 0.4 s.
    LinuxCommandCapture capture(m_programDir, nullptr, &stall, 400);
    // An empty callback, as the lines do not matter here.
    const CaptureResult result = capture.run(helper("stall 1200"), m_dir->path(), {});
    QVERIFY2(result, qPrintable(result.reason()));
    QCOMPARE(result->exitStatus, 0);
    QCOMPARE(stall.events, (QStringList{"stalled svchelper", "resumed svchelper", "stalled svchelper",
                                        "resumed svchelper"}));
    QVERIFY(stall.silences[1] >= 1); // the first silence lasted 1.2 s
}

QTEST_MAIN(TestCommandCapture)
#include "tst_CommandCapture.moc"
