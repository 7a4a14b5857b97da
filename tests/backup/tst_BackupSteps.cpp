// The steps of a run on the service fakes: copy step, archive step with its per-subdirectory loop, the
// run-log side of the console capture, and pruning.
#include "backup/ArchiveStep.h"
#include "backup/CopyStep.h"
#include "backup/DosOutput.h"
#include "backup/Pruning.h"
#include "backup/RunContext.h"
#include "common/CommandLine.h"
#include "common/FakeRunSettings.h"
#include "common/FakeRunView.h"
#include "common/FakeServices.h"
#include "common/SplitArgs.h"

#include <QTest>
#include <ctime>

namespace {

// One step's world: a window with target 1 and source 1 set, fakes, and the run's context.
struct StepFixture {
    // Only target 1 and source 1 are set, with action CopyAndZip. The date text is fixed so
    // archive names can be predicted. Only subDirs is on in the fragments, so archive commands
    // carry "-r" and copy commands have no "/LEV:1".
    StepFixture()
    {
        settings.set(SettingId::TargetDir, "/backup/");
        settings.set(SettingId::ZipDir1, "/src/");
        settings.set(SettingId::Action, Action::CopyAndZip);
        ctx.dt = "20210501";
        ctx.fragments = deriveFragments(true, false, false, false);
    }

    FakeRunSettings settings;
    FakeRunView view;
    FakeServices fakes;
    // This is initialised from fakes, which is declared above it and is therefore built first.
    // Swapping the two declarations would read an unconstructed member.
    Services services = fakes.services();
    // Declared last because it refers to the three members above. The assertions expect Cmd.exe,
    // WinRar.exe and RoboCopy.dat under the program directory "/opt/p/".
    RunContext ctx{settings, view, services, "/opt/p/"};
};

} // namespace

class TestBackupSteps : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // a zone with summer time, for the wall-clock age
        qputenv("TZ", "Europe/Berlin");
        // tzset makes the C library read the new TZ at once, so local-time conversions in
        // ageInDays follow that zone for every test in this class.
        tzset();
    }

    // Source 2 has a blank in its name. The assertions check that the copy runs as a single
    // minimized Cmd.exe call and that its destination folder is made.
    void copyStepRunsRobocopyThroughCmd()
    {
        StepFixture f;
        f.settings.set(SettingId::ZipDir2, "/home/anna/My Docs/");
        // subDirs off gives "/LEV:1", notOlder gives "/XO", and autoHide gives the minimized run
        // checked below.
        f.ctx.fragments = deriveFragments(false, true, false, true);
        f.fakes.fs.addDir("/backup/My Docs"); // an existing folder is no reason to stop

        // Index 2 makes the step read source 2, not the fixture's source 1.
        QVERIFY(copystep::run(f.ctx, 2));

        // The make call is recorded even though the folder already exists, so an existing folder
        // must not be treated as a failure.
        QCOMPARE(f.fakes.fs.madeDirs, QStringList{"/backup/My Docs"});
        QCOMPARE(f.fakes.runner.calls.size(), 1);
        const auto call = f.fakes.runner.calls.first();
        QCOMPARE(call.executeFile, "/opt/p/Cmd.exe");
        QVERIFY(call.minimized);
        // Re-splitting the parameter string checks that each path with a blank comes back as one
        // argument. It also checks that the source loses its trailing slash and that the log file
        // sits in the program directory.
        QCOMPARE(
            splitArgs(call.paramString),
            (QStringList{"/c", "robocopy", "/home/anna/My Docs", "/backup/My Docs", "/S", "/ZB", "/LEV:1",
                         "/XO", "/TEE", "/NP", "/NFL", "/COPY:DAT", "/LOG:/opt/p/RoboCopy.dat"}));
        // The result line quotes the source exactly as configured, trailing slash included.
        QCOMPARE(f.view.log, (QStringList{"Copy2 started...", "Copy2 \"/home/anna/My Docs/\" OK."}));
        QCOMPARE(f.view.steps, QStringList{"Kopie 2"}); // for the progress display, not the log
        QVERIFY(!f.ctx.failed);
    }

    // Status 1 counts as success, 8 as failure, and a Cmd.exe that never started as failure too.
    // The full texts are checked in the strings tests.
    void copyStepFailures_data()
    {
        QTest::addColumn<bool>("started");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ok");
        QTest::newRow("files copied") << true << 1 << true;
        QTest::newRow("copier status 8") << true << 8 << false;
        QTest::newRow("Cmd.exe missing") << false << -1 << false;
    }
    void copyStepFailures()
    {
        QFETCH(bool, started);
        QFETCH(int, status);
        QFETCH(bool, ok);
        StepFixture f;
        // The single queued result is consumed by the step's only runner call.
        f.fakes.runner.results << programResult(started, status);
        QCOMPARE(copystep::run(f.ctx, 1), ok);
        QCOMPARE(f.ctx.failed, !ok);
        // Both outcomes write two lines: the started line, then the result line.
        QCOMPARE(f.view.log.size(), 2);
        QCOMPARE(f.view.log.last().endsWith(" OK."), ok);
        QCOMPARE(f.view.log.last().startsWith("Copy1 -> Fehler beim kopieren !"), !ok);
    }

    // The first line names the source's number for each of the four sources.
    void archiveStepLineOrder_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("firstLine");
        for (int n = 1; n <= 4; ++n) {
            QTest::addRow("directory %d", n) << n << QStringLiteral("Zip%1 started...").arg(n);
        }
    }
    void archiveStepLineOrder()
    {
        QFETCH(int, n);
        QFETCH(QString, firstLine);
        StepFixture f;
        // For n equal to 1 this overwrites the fixture's source 1.
        f.settings.set(zipDirKey(n), "/home/anna/Docs/");
        // Any capture call without a queued script replays these output lines.
        f.fakes.capture.defaultScript.lines = QStringList{"Aktualisiere a.txt"};

        // The expected log order is: started line, the archiver's output, the two confirmation
        // lines, then the result line.
        QCOMPARE(archivestep::run(f.ctx, n), archivestep::Result::Done);

        QCOMPARE(f.view.log,
                 (QStringList{firstLine, "Aktualisiere a.txt", "CopyDir /backup/ OK.",
                              "Zip File /backup/Backup.zip OK.", "ZIP1 \"/home/anna/Docs/\" OK."}));
        QCOMPARE(f.fakes.capture.calls.size(), 1);
        QCOMPARE(f.fakes.capture.calls.first().workDir, "/opt/p/");
        // The archive name is target, the mangled source, "Backup", the fixed date text and
        // ".zip". The "-r" comes from the fixture's subDirs fragment.
        QCOMPARE(splitArgs(f.fakes.capture.calls.first().commandLine),
                 (QStringList{"/opt/p/WinRar.exe", "u", "-r", "/backup/home~anna~Docs~Backup20210501.zip",
                              "/home/anna/Docs/*.*"}));
        // One pause of 250 is recorded after the archiver has run.
        QCOMPARE(f.view.waits, QList<int>{250});
    }

    // An existing archive is refused for every source index. Only index 3 lets the run go on;
    // index 2 logs no started line, and index 1 gets different advice.
    void existingArchive_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("advice");
        const QString exists = " -> /backup/src~Backup20210501.Zip existiert schon !";
        const QString first = " existiert schon ! Anderen Dateiname oder Ziel wählen !";
        const QString other = " existiert schon ! Anderer Dateiname oder Ziel oder Insert !";
        QTest::newRow("1 ends the run") << 1 << int(archivestep::Result::RefusedEndRun)
                                        << QStringList{"Zip1 started...", "Zip1" + exists} << first;
        QTest::newRow("2 ends the run, logged before started")
            << 2 << int(archivestep::Result::RefusedEndRun) << QStringList{"Zip2" + exists} << other;
        QTest::newRow("3 goes on") << 3 << int(archivestep::Result::Refused)
                                   << QStringList{"Zip3 started...", "Zip3" + exists} << other;
        QTest::newRow("4 ends the run") << 4 << int(archivestep::Result::RefusedEndRun)
                                        << QStringList{"Zip4 started...", "Zip4" + exists} << other;
    }
    void existingArchive()
    {
        QFETCH(int, n);
        QFETCH(int, result);
        QFETCH(QStringList, log);
        QFETCH(QString, advice);
        StepFixture f;
        f.settings.set(zipDirKey(n), "/src/");
        // This is exactly the path the step builds for "/src/" with the fixture's date text.
        f.fakes.fs.addFile("/backup/src~Backup20210501.zip");

        QCOMPARE(int(archivestep::run(f.ctx, n)), result);
        QCOMPARE(f.view.log, log);
        QCOMPARE(f.view.messages, QStringList{"Sicherung /backup/src~Backup20210501.zip" + advice});
        // A refusal starts no archiver, waits for nothing and still marks the run as failed.
        QVERIFY(f.fakes.capture.calls.isEmpty());
        QVERIFY(f.view.waits.isEmpty());
        QVERIFY(f.ctx.failed);

        // with "insert ZIP" the existing archive is updated
        StepFixture g;
        g.settings.set(zipDirKey(n), "/src/");
        g.settings.set(SettingId::Insert, true);
        g.fakes.fs.addFile("/backup/src~Backup20210501.zip");
        QCOMPARE(archivestep::run(g.ctx, n), archivestep::Result::Done);
        QCOMPARE(g.fakes.capture.calls.size(), 1);
        QVERIFY(g.view.messages.isEmpty());
    }

    // With one archive per subfolder, the source's own files are packed first without "-r". Each
    // subfolder follows with "-r", hidden folders included, in the order the file system lists
    // them.
    void perSubdirectoryIncludesHiddenAndHonoursStop()
    {
        StepFixture f;
        f.settings.set(SettingId::ZipJeSubDir, true);
        for (const char *name : {"a", ".hidden", "b c", "d"}) {
            f.fakes.fs.addDir(QStringLiteral("/src/") + name);
        }
        // Stop pressed while the archive of ".hidden" is being written
        f.fakes.capture.onRun = [&f](int call) {
            if (call == 2) {
                f.view.stop = true;
            }
        };

        QCOMPARE(archivestep::run(f.ctx, 1), archivestep::Result::Done);

        // Every subfolder found is handed to the view, including those that Stop skips.
        QCOMPARE(f.view.subdirs, (QStringList{"a", ".hidden", "b c", "d"}));
        QStringList commands;
        for (const auto &call : f.fakes.capture.calls) {
            // mid(2) drops the executable and "u", so the first entry shows whether "-r" was
            // passed.
            commands << splitArgs(call.commandLine).mid(2).join('|');
        }
        QCOMPARE(commands, (QStringList{"/backup/src~Backup20210501.zip|/src/*.*",
                                        "-r|/backup/src~a~Backup20210501.zip|/src/a/*.*",
                                        "-r|/backup/src~.hidden~Backup20210501.zip|/src/.hidden/*.*"}));
        // the archives that Stop left out are named
        const QStringList zipLines = f.view.log.filter("ZIP1 ");
        QCOMPARE(zipLines,
                 (QStringList{"ZIP1 \"/src/\" OK.", "ZIP1 \"/src/a/\" OK.", "ZIP1 \"/src/.hidden/\" OK.",
                              "Stop -> ZIP1 \"/src/b c/\" übersprungen !",
                              "Stop -> ZIP1 \"/src/d/\" übersprungen !"}));
        // One progress step is shown for the own files and one for each packed subfolder; skipped
        // subfolders show none.
        QCOMPARE(f.view.steps, (QStringList{"ZIP 1", "ZIP 1: a", "ZIP 1: .hidden"}));
        // The whole step waits once, although the archiver ran three times.
        QCOMPARE(f.view.waits, QList<int>{250});
    }

    // Stop is already set before the step starts, yet the own files are still packed. Every
    // subfolder is then logged as skipped.
    void perSubdirectoryOwnFilesWhateverStop()
    {
        StepFixture f;
        f.settings.set(SettingId::ZipJeSubDir, true);
        f.view.stop = true;
        f.fakes.fs.addDir("/src/a");
        QCOMPARE(archivestep::run(f.ctx, 1), archivestep::Result::Done);
        QCOMPARE(f.fakes.capture.calls.size(), 1);
        QCOMPARE(f.view.log.filter("ZIP1 "),
                 (QStringList{"ZIP1 \"/src/\" OK.", "Stop -> ZIP1 \"/src/a/\" übersprungen !"}));
    }

    // Status 10 means no files were found. It is normal for a source's own files when subfolders
    // exist, but it warns when the source holds nothing at all.
    void perSubdirectoryNothingToPack_data()
    {
        QTest::addColumn<QStringList>("subdirs");
        QTest::addColumn<bool>("warned");
        QTest::newRow("subfolders only: nothing of its own is normal") << QStringList{"a"} << false;
        QTest::newRow("empty or missing source: warned") << QStringList{} << true;
    }
    void perSubdirectoryNothingToPack()
    {
        QFETCH(QStringList, subdirs);
        QFETCH(bool, warned);
        StepFixture f;
        f.settings.set(SettingId::ZipJeSubDir, true);
        for (const QString &name : subdirs) {
            f.fakes.fs.addDir("/src/" + name);
        }
        // Every call, the subfolder's included, gets status 10.
        f.fakes.capture.defaultScript.result = captureResult(true, 10);

        QCOMPARE(archivestep::run(f.ctx, 1), archivestep::Result::Done);

        QCOMPARE(f.ctx.warned, warned);
        QVERIFY(!f.ctx.failed);
        // The informational line replaces the warning only in the case with subfolders.
        QCOMPARE(f.view.log.contains("ZIP1 \"/src/\" enthält keine Dateien, kein Archiv nötig."), !warned);
        if (!subdirs.isEmpty()) {
            QVERIFY(f.view.log.contains("ZIP1 \"/src/a/\" enthält keine Dateien, kein Archiv nötig."));
        }
    }

    // Status 0 confirms. Statuses 1 and 10 warn without failing. Statuses 2, 3 and 127 fail, and
    // so does a Cmd.exe that never started.
    void archiverOutcome_data()
    {
        QTest::addColumn<bool>("started");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("warned");
        QTest::newRow("0") << true << 0 << true << false << false;
        QTest::newRow("1 some skipped") << true << 1 << false << false << true;
        QTest::newRow("10 nothing found") << true << 10 << false << false << true;
        QTest::newRow("2 fatal") << true << 2 << false << true << false;
        QTest::newRow("3 damaged or not read back") << true << 3 << false << true << false;
        QTest::newRow("127 no archiver") << true << 127 << false << true << false;
        QTest::newRow("Cmd.exe not started") << false << -1 << false << true << false;
    }
    void archiverOutcome()
    {
        QFETCH(bool, started);
        QFETCH(int, status);
        QFETCH(bool, confirmed);
        QFETCH(bool, failed);
        QFETCH(bool, warned);
        StepFixture f;
        // One queued script supplies an output line plus the result for the step's single call.
        f.fakes.capture.scripts << FakeCommandCapture::Script{{"Fehler: x"}, captureResult(started, status)};

        // The return value is not checked; only the log and the two flags are.
        archivestep::run(f.ctx, 1);

        QCOMPARE(f.view.log.contains("CopyDir /backup/ OK."), confirmed);
        QCOMPARE(f.view.log.contains("Zip File /backup/Backup.zip OK."), confirmed);
        QCOMPARE(f.view.log.contains("ZIP1 \"/src/\" OK."), confirmed && !warned);
        // Captured output reaches the log only when Cmd.exe actually started.
        QCOMPARE(f.view.log.contains("Fehler: x"), started);
        // The failure or warning text is always the last log line.
        QCOMPARE(f.view.log.last().startsWith("ZIP1 \"/src/\" -> Fehler beim Packen !"), failed);
        QCOMPARE(f.view.log.last().startsWith("ZIP1 \"/src/\" Warnung: WinRAR Status"), warned);
        QCOMPARE(f.ctx.failed, failed);
        QCOMPARE(f.ctx.warned, warned);
    }

    // GetDosOutput reads the Action setting after the command ends, not before. Switching to
    // CopyOnly during the run therefore drops the archive confirmation line.
    void confirmationReadsTheActionWhenTheCommandEnds()
    {
        StepFixture f;
        f.settings.set(SettingId::Action, Action::ZipOnly);
        f.fakes.capture.onRun = [&f](int) {
            f.settings.set(SettingId::Action, Action::CopyOnly);
        };
        // The arguments are the command "x", the work directory and the label used in the result
        // line.
        GetDosOutput(f.settings, f.view, f.fakes.capture, "x", "/opt/p/", "ZIP1 \"/src/\"");
        QCOMPARE(f.view.log, (QStringList{"CopyDir /backup/ OK.", "ZIP1 \"/src/\" OK."}));
    }

    // The limit is 7 days. old.zip, at seven days and one minute, is removed; young.zip, at six
    // days and 23 hours, stays. A failed delete, a file with no time and a vanished file are not
    // counted.
    void pruning()
    {
        FakeFileSystem fs;
        FakeFileSearch search(fs);
        FakeClock clock(QDateTime(QDate(2021, 5, 10), QTime(12, 0)));
        const QDateTime now = clock.current;
        fs.addFile("/t/old.zip", now.addDays(-7).addSecs(-60));
        fs.addFile("/t/sub/.hidden.zip", now.addDays(-30));
        fs.addFile("/t/young.zip", now.addDays(-6).addSecs(-23 * 3600));
        fs.addFile("/t/locked.zip", now.addDays(-8));
        // The delete of this file fails, so it stays and is not counted.
        fs.undeletable.insert("/t/locked.zip");
        fs.addFile("/t/notime.zip");
        search.vanished = QStringList{"/t/gone.zip"}; // found by the search, gone before its time is read
        // the copy of a source holds the user's own ZIP files at their old times
        fs.addFile("/t/Docs/Steuer2019.zip", now.addYears(-3));
        fs.addFile("/t/Docs/tief/alt.zip", now.addDays(-30));
        fs.addFile("/t/Docs2/alt.zip", now.addDays(-30)); // a folder that only begins like it

        // The result of 3 counts old.zip, the hidden file and the one in Docs2. "/t//Docs/"
        // matches the Docs tree once its doubled separator is folded, but does not match Docs2.
        QCOMPARE(pruneArchives(7, "/t/", {"/t/Fotos", "/t//Docs/"}, search, fs, clock), 3);

        // A single search for "*.zip" from the target finds files in subfolders and hidden files
        // too.
        QCOMPARE(search.calls, (QList<std::pair<QString, QString>>{{"/t/", "*.zip"}}));
        QCOMPARE(fs.removed, (QStringList{"/t/old.zip", "/t/sub/.hidden.zip", "/t/Docs2/alt.zip"}));
        QVERIFY(fs.hasFile("/t/Docs/Steuer2019.zip") && fs.hasFile("/t/Docs/tief/alt.zip"));
        QVERIFY(fs.hasFile("/t/young.zip"));
        QVERIFY(fs.hasFile("/t/locked.zip"));
    }

    // A source that could not be read for longer than the limit keeps its last archive.
    void pruningKeepsTheNewestArchiveOfEachSource()
    {
        FakeFileSystem fs;
        FakeFileSearch search(fs);
        FakeClock clock(QDateTime(QDate(2027, 1, 14), QTime(12, 0)));
        const QDateTime now = clock.current;
        const QStringList gone = {"/t/home~nas~Backup20270101.zip",
                                  "/t/home~nas~Backup20270102.zip",
                                  "/t/home~nas~Fotos~Backup20270101.zip",
                                  "/t/ältere~Backup1226.zip",
                                  "/t/sub/home~nas~Backup20270101.zip",
                                  "/t/Liste12.zip",
                                  "/t/Liste13.zip",
                                  "/t/Steuer.zip"};
        const QStringList kept = {"/t/home~nas~Backup20270103.zip", "/t/home~nas~Fotos~Backup20270102.zip",
                                  "/t/ältere~Backup0127.zip", "/t/sub/home~nas~Backup20270102.ZIP",
                                  "/t/Steuer2019.zip"};
        // Each file is one minute younger than the one before, so every kept file is newer than
        // every file in gone, and all are well past 7 days.
        int day = 0;
        for (const QString &path : gone + kept) {
            fs.addFile(path, now.addDays(-30).addSecs(60 * day++));
        }
        // a series whose newest archive is young loses all its old ones
        fs.addFile("/t/home~dok~Backup20261201.zip", now.addDays(-40));
        fs.addFile("/t/home~dok~Backup20270113.zip", now.addDays(-1));

        // 8 files from gone plus the old dok archive make 9.
        QCOMPARE(pruneArchives(7, "/t/", {}, search, fs, clock), gone.size() + 1);

        QStringList removed = fs.removed;
        removed.sort();
        QStringList expected = gone + QStringList{"/t/home~dok~Backup20261201.zip"};
        expected.sort();
        QCOMPARE(removed, expected);
        for (const QString &path : kept)
            QVERIFY2(fs.hasFile(path), qPrintable(path));
    }

    // A limit of 0 or below turns pruning off: nothing is searched and even a very old file stays.
    void pruningOffSearchesNothing_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("0") << 0;
        QTest::newRow("negative") << -3;
    }
    void pruningOffSearchesNothing()
    {
        QFETCH(int, limit);
        FakeFileSystem fs;
        FakeFileSearch search(fs);
        FakeClock clock;
        fs.addFile("/t/old.zip", QDateTime(QDate(1990, 1, 1), QTime(0, 0)));
        QCOMPARE(pruneArchives(limit, "/t/", {}, search, fs, clock), 0);
        QVERIFY(search.calls.isEmpty());
        QVERIFY(fs.removed.isEmpty());
    }

    // Ages are counted in fractional calendar days: six hours is 0.25, and a future time is
    // negative.
    void ageCountsWallClockDays_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("file");
        QTest::addColumn<double>("age");
        const QDateTime noon(QDate(2021, 5, 10), QTime(12, 0));
        QTest::newRow("six hours") << noon << noon.addSecs(-6 * 3600) << 0.25;
        QTest::newRow("in the future") << noon << noon.addDays(2) << -2.0;
        // summer time began on 28 March 2021: still seven days by the clock on the wall
        QTest::newRow("across the change to summer time")
            << QDateTime(QDate(2021, 3, 28), QTime(12, 0)) << QDateTime(QDate(2021, 3, 21), QTime(12, 0))
            << 7.0;
    }
    void ageCountsWallClockDays()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, file);
        QFETCH(double, age);
        QCOMPARE(ageInDays(now, file), age);
    }
};

// This builds a main without a GUI. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestBackupSteps)
#include "tst_BackupSteps.moc"
