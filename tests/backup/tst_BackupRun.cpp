// The backup run on the service fakes: pre-checks, the order of the steps by action, the early ends, the copy
// into target 2, the wrap-up with the saved log, AutoExit and AutoSDown, and a Start during a run.
#include "backup/BackupRun.h"
#include "common/CommandLine.h"
#include "common/FakeRunSettings.h"
#include "common/FakeRunView.h"
#include "common/FakeServices.h"

#include <QTest>

namespace {

// Path where the run log is saved: the program folder set in the fixture plus Copylog.txt, since
// no separate files folder is set. Tests look up the written log under this key in the fake file
// system's written map.
const QString Copylog = "/opt/p/Copylog.txt";

// Settings with three sources (the third left empty), each holding a file, target 1, and both tool files in
// the program folder.
struct RunFixture {
    // Source slots are 1 to 4, and slot 3 is left empty. The run numbers its work by slot, so log
    // lines read Copy1, Copy2, Copy4 and the copies go to /backup/s1, /backup/s2 and /backup/s4.
    // Each source holds one file, so no source counts as empty unless a test erases that file.
    RunFixture()
    {
        // The view writes into the same journal as the service fakes, so show, normalize, message
        // and restore can be ordered against service calls in one list.
        view.journal = &fakes.journal;
        // Target 1 ends in a slash; copies land below it as /backup/<last folder of the source>.
        settings.set(SettingId::TargetDir, "/backup/");
        // Only slots 1, 2 and 4 are used. Tests that call setSources again replace the whole list,
        // and every slot not given is empty.
        settings.setSources({"/s1/", "/s2/", "", "/s4/"});
        // Every source and target 1 exist, so the pre-checks and the source checks pass. Target 2
        // stays unset until a test sets it.
        for (const char *dir : {"/s1/", "/s2/", "/s4/", "/backup/"}) {
            fakes.fs.addDir(dir);
        }
        for (const char *file : {"/s1/a.txt", "/s2/b.txt", "/s4/d.txt"}) {
            fakes.fs.addFile(file);
        }
        // With both tool files present, the pre-checks pass for every action. preChecks removes
        // both and then adds back only the ones each row names.
        fakes.fs.addFile("/opt/p/Cmd.exe");
        fakes.fs.addFile("/opt/p/WinRar.exe");
        // The program folder is where Cmd.exe and WinRar.exe are looked up. Unless setFilesDir
        // points elsewhere, it is also where Copylog.txt and the copier's log go.
        run.setProgdir("/opt/p/");
        // A line left from an earlier run. preChecks and orderOfWorkByAction expect it gone once a
        // run starts. lockHeldByAnotherProcess expects it kept, because that start is refused
        // before the log is touched.
        view.log = QStringList{"Zeile vom letzten Lauf"};
    }

    // The work done, one token per service call: prune, copy:<source>, zip:<archive>, target2, save, ExitWin.
    QStringList work() const
    {
        // The journal lists one entry per call, in call order; only() keeps the entries that begin
        // with one of the given prefixes. Each entry is reduced to a short token, so tests can
        // compare the sequence of work and ignore the exact command lines.
        QStringList out;
        const QStringList events =
            fakes.journal.only({"FindFiles:", "run:", "capture:", "CopyDir:", "write:", "ExitWin:", "close"});
        for (const QString &e : events) {
            // Everything after the first colon is the call's argument text. It is split as a
            // command line, so quoted paths stay one argument each.
            const QString rest = e.mid(e.indexOf(':') + 1);
            const auto args = cmdline::splitCommandLine(rest.toStdString());
            if (e.startsWith("FindFiles:")) {
                out << "prune";
            } else if (e.startsWith("run:")) {
                // The robocopy call runs through Cmd.exe /c, so argument 4 is the copy's
                // destination. For source /s1/ that gives copy:/backup/s1.
                out << "copy:" + QString::fromStdString(args.at(4)); // after Cmd.exe /c robocopy SRC
            } else if (e.startsWith("capture:")) {
                out << "zip:" + QString::fromStdString(args.at(args.size() - 2));
            } else if (e.startsWith("CopyDir:")) {
                // A CopyDir call is the copy of target 1 into target 2.
                out << "target2";
            } else if (e.startsWith("write:")) {
                // The only file write a run makes is saving the log, so every write counts as
                // save.
                out << "save";
            } else {
                // ExitWin entries (with their flags) and close are kept as they were recorded.
                out << e;
            }
        }
        return out;
    }

    // Members are built in declaration order. fakes must come before services, which is built from
    // it. settings, view and services must come before run, which keeps references to all three.
    FakeServices fakes;
    Services services = fakes.services();
    FakeRunSettings settings;
    FakeRunView view;
    BackupRun run{settings, view, services};
};

} // namespace

// Every test builds its own RunFixture, so no fake state carries over from one test to the next.
class TestBackupRun : public QObject {
    Q_OBJECT

private slots:
    // Action numbers: 0 is copy only, 1 is zip only, 2 is copy plus zip. The rows pin down the
    // order of the checks: target 1 first, then Cmd.exe (needed to zip as well), then the
    // archiver, then source 1. Copy only asks for no tool at all.
    void preChecks_data()
    {
        QTest::addColumn<QString>("target1");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("tools");
        QTest::addColumn<QString>("save1");
        QTest::addColumn<QString>("message");
        const QStringList both{"Cmd.exe", "WinRar.exe"};
        // An empty target 1 wins even though the tools and source 1 are missing too, so this check
        // comes before all others.
        QTest::newRow("no target 1 comes first") << "" << 1 << QStringList{} << ""
                                                 << "Zieldirectory 1 fehlt !";
        QTest::newRow("zip without Cmd.exe") << "/backup/" << 1 << QStringList{"WinRar.exe"} << "/s1/"
                                             << "Programm \"Cmd.exe\" fehlt !";
        QTest::newRow("copy+zip without both") << "/backup/" << 2 << QStringList{} << "/s1/"
                                               << "Programm \"Cmd.exe\" fehlt !";
        // Cmd.exe is present but WinRar.exe is not. Only an action that packs reports the archiver
        // as missing.
        QTest::newRow("zip without archiver") << "/backup/" << 1 << QStringList{"Cmd.exe"} << ""
                                              << "Packprogramm für \"ZIP\" fehlt !";
        // Copy only with neither tool gets past the tool checks and stops at the empty source 1.
        QTest::newRow("copy only looks for no tool") << "/backup/" << 0 << QStringList{} << ""
                                                     << "Sicherungsverzeichnis 1 nicht ausgewählt !";
        QTest::newRow("no source 1") << "/backup/" << 2 << both << ""
                                     << "Sicherungsverzeichnis 1 nicht ausgewählt !";
    }
    // Pruning (DelOlderZip) and AutoHide are both on, to show that a failed pre-check prunes
    // nothing and brings the window back for the message.
    void preChecks()
    {
        QFETCH(QString, target1);
        QFETCH(int, action);
        QFETCH(QStringList, tools);
        QFETCH(QString, save1);
        QFETCH(QString, message);
        RunFixture f;
        f.fakes.fs.erase("/opt/p/Cmd.exe");
        f.fakes.fs.erase("/opt/p/WinRar.exe");
        for (const QString &tool : tools) {
            f.fakes.fs.addFile("/opt/p/" + tool);
        }
        f.settings.set(SettingId::TargetDir, target1);
        f.settings.set(SettingId::Action, action);
        f.settings.set(SettingId::ZipDir1, save1);
        f.settings.set(SettingId::DelOlderZip, 3);
        f.settings.set(SettingId::AutoHide, true);

        // Start_ButtonClick runs the whole backup before it returns, so the outcome and every
        // fake's record are complete afterwards.
        const BackupRun::Outcome outcome = f.run.Start_ButtonClick();

        QCOMPARE(outcome.end, BackupRun::End::PreCheck);
        QCOMPARE(outcome.problem, message);
        QVERIFY(f.view.log.isEmpty());
        // The window is normalized and shown before the message box and restored after it, so the
        // message is never behind a hidden window.
        QCOMPARE(f.fakes.journal.only({"normalize", "show", "message:", "restore"}),
                 (QStringList{"normalize", "show", "message:" + message, "restore"}));
        // No work at all, not even the pruning that DelOlderZip 3 would start.
        QVERIFY(f.work().isEmpty());
        QVERIFY(!f.run.running());
        // The run lock is taken before the pre-checks and released exactly once on this early end.
        QCOMPARE(f.fakes.lock.unlocks, 1);
    }

    // An archive name is target 1, then the source's path with its slashes turned into ~, then
    // Backup and the fake clock's day stamp. For example, /s1/ becomes
    // /backup/s1~Backup<stamp>.zip.
    void orderOfWorkByAction_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("work");
        const QString z1 = "zip:/backup/s1~Backup20210501.zip", z2 = "zip:/backup/s2~Backup20210501.zip",
                      z4 = "zip:/backup/s4~Backup20210501.zip";
        // Copy only: prune, then one copy per used slot in slot order, then target 2, and the log
        // is saved last.
        QTest::newRow("copy only") << 0
                                   << QStringList{"prune",           "copy:/backup/s1", "copy:/backup/s2",
                                                  "copy:/backup/s4", "target2",         "save"};
        QTest::newRow("zip only") << 1 << QStringList{"prune", z1, z2, z4, "target2", "save"};
        // Copy plus zip handles one source at a time: its copy, then its archive, before the next
        // source.
        QTest::newRow("copy + zip") << 2 << QStringList{"prune", "copy:/backup/s1", z1, "copy:/backup/s2",
                                                        z2,      "copy:/backup/s4", z4, "target2",
                                                        "save"};
    }
    // DelOlderZip 7 turns pruning on; with the default the work list has no prune token (see
    // actionIsReadAtEachTest). Target 2 exists so the CopyDir step happens.
    void orderOfWorkByAction()
    {
        QFETCH(int, action);
        QFETCH(QStringList, work);
        RunFixture f;
        f.settings.set(SettingId::Action, action);
        f.settings.set(SettingId::DelOlderZip, 7);
        f.settings.set(SettingId::TargetDir2, "/mnt/zwei");
        f.fakes.fs.addDir("/mnt/zwei");

        const BackupRun::Outcome outcome = f.run.Start_ButtonClick();

        QCOMPARE(outcome.end, BackupRun::End::Normal);
        QVERIFY(!outcome.failed && !outcome.warned);
        QCOMPARE(f.work(), work);
        // One normalize and one restore per run, whatever the action.
        QCOMPARE(f.view.restores, 1);
        QCOMPARE(f.view.normalizes, 1);
        // The log is cleared when the run starts, so the old line is neither shown nor saved.
        QVERIFY(!f.view.log.contains("Zeile vom letzten Lauf"));
        // The saved file equals the final on-screen log, which shows that save is the last step
        // and nothing is logged after it.
        QCOMPARE(f.fakes.fs.written.value(Copylog), f.view.log);
    }

    // -1 is none of the three actions.
    void noActionChosenWarns()
    {
        RunFixture f;
        f.settings.set(SettingId::Action, -1);
        f.settings.set(SettingId::DelOlderZip, 7);
        // With target 1 gone, the check on madeDirs shows that a run that backs nothing up creates
        // no folder.
        f.fakes.fs.erase("/backup/"); // nothing is made for a run that backs nothing up
        const BackupRun::Outcome outcome = f.run.Start_ButtonClick();
        QCOMPARE(outcome.end, BackupRun::End::Normal);
        QVERIFY(outcome.warned && !outcome.failed);
        QCOMPARE(f.view.log,
                 QStringList{"Keine Sicherungsart gewählt (nur Kopie, nur ZIP oder Kopie + ZIP): es "
                             "wird nichts gesichert."});
        // Pruning still runs and the log is still saved; only the copying and packing are skipped.
        QCOMPARE(f.work(), (QStringList{"prune", "save"}));
        QVERIFY(f.fakes.fs.madeDirs.isEmpty());
    }

    // Each row gives the deepest folder that exists below the target path /mnt/platte/backup/. The
    // run goes on in every row; only the flags and the first log line differ.
    void missingTarget1_data()
    {
        QTest::addColumn<QString>("existing"); // the deepest folder that exists
        QTest::addColumn<bool>("makeFails");
        QTest::addColumn<QStringList>("made");
        QTest::addColumn<QString>("line"); // the first log line
        QTest::addColumn<bool>("warned");
        QTest::addColumn<bool>("failed");
        // The target exists, written without its trailing slash, so the first line is the usual
        // start of Copy1.
        QTest::newRow("there") << "/mnt/platte/backup" << false << QStringList{} << "Copy1 started..."
                               << false << false;
        // Two missing levels are made parent first. Having to make them is a warning, not a
        // failure.
        QTest::newRow("two levels made")
            << "/mnt" << false << QStringList{"/mnt/platte", "/mnt/platte/backup"}
            << "Zielverzeichnis 1 \"/mnt/platte/backup/\" existierte nicht und wurde "
               "angelegt."
            << true << false;
        // madeDirs holds the first, failing attempt. The run stops making further levels, and the
        // failure is reported as a failed run, not as an early end.
        QTest::newRow("cannot be made")
            << "/mnt" << true << QStringList{"/mnt/platte"}
            << "Zielverzeichnis 1 \"/mnt/platte/backup/\" existiert nicht und kann nicht angelegt werden: Zugriff "
               "verweigert"
            << false << true;
    }
    // Only the first entries of madeDirs are compared, so any folders made later in the run do not
    // matter.
    void missingTarget1()
    {
        QFETCH(QString, existing);
        QFETCH(bool, makeFails);
        QFETCH(QStringList, made);
        QFETCH(QString, line);
        QFETCH(bool, warned);
        QFETCH(bool, failed);
        RunFixture f;
        f.settings.set(SettingId::TargetDir, "/mnt/platte/backup/");
        f.fakes.fs.addDir(existing);
        f.fakes.fs.failMakeDir = makeFails;
        const BackupRun::Outcome outcome = f.run.Start_ButtonClick();
        QCOMPARE(outcome.end, BackupRun::End::Normal);
        QCOMPARE(f.view.log.first(), line);
        QCOMPARE(f.fakes.fs.madeDirs.mid(0, made.size()), made);
        QCOMPARE(outcome.warned, warned);
        QCOMPARE(outcome.failed, failed);
    }

    // The disk of target 1 goes while source 2 is copied: its mount point is an empty folder of the disk
    // below.
    void target1LostDuringTheRunEndsIt()
    {
        RunFixture f;
        f.settings.set(SettingId::Action, Action::CopyAndZip);
        f.settings.set(SettingId::TargetDir2, "/mnt/zwei");
        f.fakes.fs.addDir("/mnt/zwei");
        int started = 0;
        f.fakes.fs.devices.insert("/backup", 7);
        // onStart fires at each copier start. In copy plus zip the second start is the copy of
        // source 2, so the disk vanishes between the checks for sources 1 and 2.
        f.fakes.runner.onStart = [&f, &started](int) {
            if (++started == 2) {
                f.fakes.fs.devices.remove("/backup");
            }
        };
        const BackupRun::Outcome outcome = f.run.Start_ButtonClick();
        // TargetLost ends the run early. The failure line is both the last log line and the
        // outcome's problem.
        QCOMPARE(outcome.end, BackupRun::End::TargetLost);
        QVERIFY(outcome.failed);
        const QString line =
            "Zielverzeichnis 1 \"/backup/\" ist nicht mehr der Ordner, in den diese Sicherung "
            "schrieb: das Laufwerk wurde wohl ausgehängt oder abgezogen. Die Sicherung bricht ab.";
        QCOMPARE(f.view.log.last(), line);
        QCOMPARE(outcome.problem, line);
        // Neither source 4, nor target 2, nor the log save follow once the target is lost; the log
        // is not written to a folder that is no longer the target.
        QVERIFY2(!f.work().contains("copy:/backup/s4") && !f.work().contains("target2") &&
                     !f.work().contains("save"),
                 qPrintable(f.work().join(' ')));
    }

    // Leftovers are temporary files of runs that were cut off. Only those below target 1 or target
    // 2 are removed, and each removal is logged before the first copy starts.
    void leftoversOfInterruptedRunsAreRemovedFirst()
    {
        RunFixture f;
        f.settings.set(SettingId::TargetDir2, "/mnt/zwei");
        f.fakes.fs.addDir("/mnt/zwei");
        f.fakes.leftovers.addLeftover("/backup/s1/.robocopy-77-0.tmp");
        f.fakes.leftovers.addLeftover("/mnt/zwei/s1/.~sicherung-78-3");
        // This leftover lies outside both targets, so hasFile below proves it is kept.
        f.fakes.leftovers.addLeftover("/anderswo/.~sicherung-78-4");
        QCOMPARE(f.run.Start_ButtonClick().end, BackupRun::End::Normal);
        QCOMPARE(f.view.log.mid(0, 3),
                 (QStringList{"Rest einer abgebrochenen Sicherung entfernt: /backup/s1/.robocopy-77-0.tmp",
                              "Rest einer abgebrochenen Sicherung entfernt: /mnt/zwei/s1/.~sicherung-78-3",
                              "Copy1 started..."}));
        QVERIFY(f.fakes.fs.hasFile("/anderswo/.~sicherung-78-4"));
    }

    // The action is read again at each step and not fixed when the run starts. With the switch
    // made during the first copy, not even source 1 is packed.
    void actionIsReadAtEachTest()
    {
        RunFixture f;
        f.settings.set(SettingId::Action, Action::CopyAndZip);
        // switched to "nur Kopie" while directory 1 is being copied
        f.fakes.runner.onStart = [&f](int) {
            // onStart fires at every copier start; setting CopyOnly again at the later starts
            // changes nothing.
            f.settings.set(SettingId::Action, Action::CopyOnly);
        };
        f.run.Start_ButtonClick();
        // No prune token, because DelOlderZip keeps its default here, and no target2 token,
        // because target 2 is unset.
        QCOMPARE(f.work(), (QStringList{"copy:/backup/s1", "copy:/backup/s2", "copy:/backup/s4", "save"}));
    }

    // The folder of source 2 still exists but holds no file. The copier is not started for it, so
    // its earlier copy stays untouched.
    void emptySourceIsNotCopied()
    {
        // Source 2 is the mount point of a share that is not mounted: its copy stays as it was.
        RunFixture f;
        f.settings.set(SettingId::Action, Action::CopyOnly);
        f.fakes.fs.erase("/s2/b.txt");

        const BackupRun::Outcome outcome = f.run.Start_ButtonClick();

        QVERIFY(outcome.warned && !outcome.failed);
        const QString line =
            "Copy2 \"/s2/\" Warnung: Verzeichnis leer, keine Dateien gefunden, Kopie unverändert.";
        QCOMPARE(outcome.problem, line);
        QCOMPARE(f.view.log.mid(2, 2), (QStringList{"Copy2 started...", line}));
        QCOMPARE(f.work(), (QStringList{"copy:/backup/s1", "copy:/backup/s4", "save"}));
    }

    // Copy only needs no tool file, so the pre-checks pass even with Cmd.exe gone. Each copier
    // start then fails through the default result.
    void copyOnlyWithoutCmdExeStillFinishes()
    {
        RunFixture f;
        f.fakes.fs.erase("/opt/p/Cmd.exe");
        f.fakes.fs.erase("/opt/p/WinRar.exe");
        f.fakes.runner.defaultResult = programResult(false, -1);
        f.settings.set(SettingId::TargetDir2, "/mnt/zwei");
        const BackupRun::Outcome outcome = f.run.Start_ButtonClick();
        QCOMPARE(outcome.end, BackupRun::End::Normal);
        QVERIFY(outcome.failed);
        // Each used slot gets its own error line, and the run goes on to the next slot instead of
        // ending.
        QCOMPARE(f.view.log.filter("Fehler beim kopieren !"),
                 (QStringList{"Copy1 -> Fehler beim kopieren !", "Copy2 -> Fehler beim kopieren !",
                              "Copy4 -> Fehler beim kopieren !"}));
        // Per-source success lines quote the source path. The target 2 line, which has no quotes,
        // does not match the second filter.
        QVERIFY(f.view.log.filter(" OK.").filter("\"").isEmpty());
        // The log is saved even though every copy failed.
        QVERIFY(f.fakes.fs.written.contains(Copylog));
    }

    // end is an int column, and the test casts the outcome's enum to compare. Each row removes one
    // source folder or adds one archive that already exists.
    void earlyEnds_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("missingDir");
        QTest::addColumn<QString>("existingArchive");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("lastLine");
        // With copying, a missing source ends the whole run; zip only does not check the source
        // (see zipOnlyDoesNotTestTheSource).
        QTest::newRow("copy, source 1 missing")
            << 0 << "/s1/"
            << "" << int(BackupRun::End::MissingSource) << "Verzeichnis 1 existiert nicht !";
        QTest::newRow("copy+zip, source 2 missing")
            << 2 << "/s2/"
            << "" << int(BackupRun::End::MissingSource) << "Verzeichnis 2 existiert nicht !";
        QTest::newRow("copy+zip, source 4 missing")
            << 2 << "/s4/"
            << "" << int(BackupRun::End::MissingSource) << "Verzeichnis 4 existiert nicht !";
        // An archive of slot 1 or slot 4 that already exists ends the run; slot 3 goes on (see
        // refusedArchive3GoesOnWithDirectory4).
        QTest::newRow("archive 1 exists")
            << 1 << ""
            << "/backup/s1~Backup20210501.zip" << int(BackupRun::End::ArchiveRefused)
            << "Zip1 -> /backup/s1~Backup20210501.Zip existiert schon !";
        QTest::newRow("archive 4 exists")
            << 2 << ""
            << "/backup/s4~Backup20210501.zip" << int(BackupRun::End::ArchiveRefused)
            << "Zip4 -> /backup/s4~Backup20210501.Zip existiert schon !";
    }
    // AutoHide, target 2, AutoExit and AutoShutDown are all on, to show that an early end skips
    // the target 2 copy, the log save, closing and shutting down.
    void earlyEnds()
    {
        QFETCH(int, action);
        QFETCH(QString, missingDir);
        QFETCH(QString, existingArchive);
        QFETCH(int, end);
        QFETCH(QString, lastLine);
        RunFixture f;
        f.settings.set(SettingId::Action, action);
        f.settings.set(SettingId::AutoHide, true); // as after an auto-start with AutoHide
        f.settings.set(SettingId::TargetDir2, "/mnt/zwei");
        f.settings.set(SettingId::AutoFin, true);
        f.settings.set(SettingId::AutoShutDown, true);
        f.fakes.fs.erase(missingDir);
        if (!existingArchive.isEmpty()) {
            f.fakes.fs.addFile(existingArchive);
        }

        const BackupRun::Outcome outcome = f.run.Start_ButtonClick();

        QCOMPARE(int(outcome.end), end);
        QCOMPARE(f.view.log.last(), lastLine);
        QCOMPARE(outcome.problem, lastLine);
        QCOMPARE(f.view.restores, 1);
        // Only the show and restore events from the last show on are compared, so the run's last
        // window step is a restore after a show.
        QCOMPARE(f.fakes.journal.only({"show", "restore"}).mid(f.view.shows - 1),
                 (QStringList{"show", "restore"}));
        QVERIFY(!f.work().contains("target2"));
        QVERIFY(f.fakes.fs.written.isEmpty());
        QCOMPARE(f.view.closes, 0);
        QVERIFY(f.fakes.shutdown.flags.isEmpty());
        // The lock is released once and the run no longer counts as running, as after a normal
        // end.
        QCOMPARE(f.fakes.lock.unlocks, 1);
        QVERIFY(!f.run.running());
    }

    // The source folders are erased, yet the run ends normally and the archiver is still called
    // once per used slot.
    void zipOnlyDoesNotTestTheSource()
    {
        RunFixture f;
        f.settings.set(SettingId::Action, Action::ZipOnly);
        for (const char *dir : {"/s1/", "/s2/", "/s4/"}) {
            f.fakes.fs.erase(dir);
        }
        QCOMPARE(f.run.Start_ButtonClick().end, BackupRun::End::Normal);
        QCOMPARE(f.fakes.capture.calls.size(), 3);
    }

    // ZipDir3 is source slot 3 (ZipDir1 is source 1 in preChecks). The run never checks that /s3/
    // exists, because zip only does not test sources.
    void refusedArchive3GoesOnWithDirectory4()
    {
        RunFixture f;
        f.settings.set(SettingId::Action, Action::ZipOnly);
        f.settings.set(SettingId::ZipDir3, "/s3/");
        // An archive for source 3 from an earlier day's... run exists with today's name: one
        // message box and a failure, then packing goes on with source 4.
        f.fakes.fs.addFile("/backup/s3~Backup20210501.zip");
        const BackupRun::Outcome outcome = f.run.Start_ButtonClick();
        QCOMPARE(outcome.end, BackupRun::End::Normal);
        QVERIFY(outcome.failed);
        QCOMPARE(f.view.messages.size(), 1);
        QVERIFY(f.work().contains("zip:/backup/s4~Backup20210501.zip"));
        QCOMPARE(f.view.restores, 1);
    }

    // Because each / becomes ~, two different folders can map to one archive name within a run.
    // The first folder is packed and the later one is refused with a line naming the first.
    void oneArchiveNameForTwoFolders_data()
    {
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<bool>("perSubfolder");
        QTest::addColumn<bool>("ignoresCase");     // the target takes "Fotos" and "fotos" for one, as exFAT
        QTest::addColumn<QStringList>("archives"); // packed, in order
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("outcome");
        // /d/a~b/ and /d/a/b/ both give d~a~b.
        const QString shared = "/backup/d~a~b~Backup20210501.zip";
        const QString refused = " -> Fehler beim Packen ! Das Archiv " + shared +
                                " wurde in diesem Lauf schon für \"/d/a~b/\" gepackt und bleibt unverändert.";
        QTest::newRow("a~b, then a/b") << QStringList{"/d/a~b/", "/d/a/b/"} << false << false
                                       << QStringList{shared} << "ZIP1 \"/d/a/b/\"" + refused << "failed";
        // Per subfolder, /d/a/ gets an archive of its own files (d~a~...) and one for its
        // subfolder b. The subfolder's archive clashes with that of /d/a~b/ from slot 1.
        QTest::newRow("subfolder b of a/") << QStringList{"/d/a~b/", "/d/a/"} << true << false
                                           << QStringList{shared, "/backup/d~a~Backup20210501.zip"}
                                           << "ZIP1 \"/d/a/b/\"" + refused << "failed";
        // The same folder in slots 1 and 4 is packed once and only warned about, not counted as
        // failed.
        QTest::newRow("the same folder twice")
            << QStringList{"/d/a~b/", "", "", "/d/a~b/"} << false << false << QStringList{shared}
            << "ZIP1 \"/d/a~b/\" Warnung: in diesem Lauf schon gepackt (" + shared + ")."
            << "warned";
        const QString upper = "/backup/d~Fotos~Backup20210501.zip",
                      lower = "/backup/d~fotos~Backup20210501.zip";
        // On a target that ignores case, Fotos and fotos give one file name, so the second is
        // refused and the line explains the case rule.
        QTest::newRow("Fotos and fotos, on a target that ignores case")
            << QStringList{"/d/Fotos/", "/d/fotos/"} << false << true << QStringList{upper}
            << "ZIP1 \"/d/fotos/\" -> Fehler beim Packen ! Das Archiv " + lower +
                   " wurde in diesem Lauf schon für \"/d/Fotos/\" gepackt und bleibt unverändert. (Auf dem "
                   "Ziel ist das derselbe Name wie \"d~Fotos~Backup20210501.zip\": dort zählen Groß- und "
                   "Kleinschreibung nicht.)"
            << "failed";
        // A single source packed per subfolder: its own-files archive, then Fotos, then fotos,
        // which is refused.
        QTest::newRow("subfolders Fotos and fotos, on a target that ignores case")
            << QStringList{"/e/"} << true << true
            << QStringList{"/backup/e~Backup20210501.zip", "/backup/e~Fotos~Backup20210501.zip"}
            << "ZIP1 \"/e/fotos/\" -> Fehler beim Packen ! Das Archiv /backup/e~fotos~Backup20210501.zip"
               " wurde in diesem Lauf schon für \"/e/Fotos/\" gepackt und bleibt unverändert. (Auf dem "
               "Ziel ist das derselbe Name wie \"e~Fotos~Backup20210501.zip\": dort zählen Groß- und "
               "Kleinschreibung nicht.)"
            << "failed";
        // On a target that tells case apart, both archives are written and both sources report OK.
        QTest::newRow("Fotos and fotos, on a target that tells case apart")
            << QStringList{"/d/Fotos/", "/d/fotos/"} << false << false << QStringList{upper, lower}
            << "ZIP1 \"/d/fotos/\" OK."
            << "ok";
    }
    void oneArchiveNameForTwoFolders()
    {
        QFETCH(QStringList, sources);
        QFETCH(bool, perSubfolder);
        QFETCH(bool, ignoresCase);
        QFETCH(QStringList, archives);
        QFETCH(QString, line);
        QFETCH(QString, outcome);
        RunFixture f;
        f.settings.setSources(sources);
        f.settings.set(SettingId::Action, Action::ZipOnly);
        f.settings.set(SettingId::ZipJeSubDir, perSubfolder);
        f.fakes.fs.namesIgnoreCase = ignoresCase;
        for (const char *folder :
             {"/d/a/b/", "/d/a~b/", "/d/Fotos/", "/d/fotos/", "/e/Fotos/", "/e/fotos/"}) {
            f.fakes.fs.addDir(folder);
        }
        // the archiver writes each archive, so that a later one finds it
        f.fakes.capture.onRun = [&f](int call) {
            const auto args =
                cmdline::splitCommandLine(f.fakes.capture.calls.at(call).commandLine.toStdString());
            f.fakes.fs.addFile(QString::fromStdString(args.at(args.size() - 2)));
        };

        const BackupRun::Outcome result = f.run.Start_ButtonClick();

        // A clash inside the run is only logged. Contrast refusedArchive3GoesOnWithDirectory4,
        // where an archive found already on disk shows a message box.
        QCOMPARE(result.end, BackupRun::End::Normal); // no message box, no early end
        QVERIFY(f.view.messages.isEmpty());
        QStringList packed = f.work();
        // Removing save and the zip: prefix leaves the archive paths in the order they were
        // packed.
        packed.removeAll("save");
        packed.replaceInStrings("zip:", "");
        QCOMPARE(packed, archives);
        QVERIFY2(f.view.log.contains(line), qPrintable(f.view.log.join('\n')));
        QCOMPARE(result.failed, outcome == "failed");
        QCOMPARE(result.warned, outcome == "warned");
    }

    // Zip only, but the copies from earlier runs lie in target 1 all the same. Every file here is
    // 30 days old and DelOlderZip is 7.
    void pruningLeavesTheCopiesOfTheSourcesAlone()
    {
        RunFixture f;
        f.settings.set(SettingId::Action,
                       Action::ZipOnly); // the copies of earlier runs are there all the same
        f.settings.set(SettingId::DelOlderZip, 7);
        const QDateTime old = f.fakes.clock.current.addDays(-30);
        for (const char *file : {"/backup/alt.zip", "/backup/s1/Steuer2019.zip", "/backup/s4/tief/fotos.zip",
                                 "/backup/s3/alt.zip"}) {
            f.fakes.fs.addFile(file, old);
        }

        f.run.Start_ButtonClick();

        // no source 3 any more: its folder is no copy of this run's
        QCOMPARE(f.fakes.fs.removed, (QStringList{"/backup/alt.zip", "/backup/s3/alt.zip"}));
    }

    // Pruning walks target 1 but skips any folder that is one of the sources, including everything
    // below it.
    void pruningLeavesSourcesInTarget1Alone_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("removed");
        QTest::newRow("a source below target 1")
            << "/backup/privat/Dokumente/" << QStringList{"/backup/alt.zip", "/backup/privat/alt.zip"};
        // With target 1 itself given as a source, pruning removes nothing at all.
        QTest::newRow("target 1 itself") << "/backup" << QStringList{};
    }

    void pruningLeavesSourcesInTarget1Alone()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, removed);
        RunFixture f;
        f.settings.setSources({"/s1/", source});
        f.settings.set(SettingId::Action, Action::ZipOnly);
        f.settings.set(SettingId::DelOlderZip, 7);
        const QDateTime old = f.fakes.clock.current.addDays(-30);
        for (const char *file :
             {"/backup/alt.zip", "/backup/privat/alt.zip", "/backup/privat/Dokumente/Steuer.zip",
              "/backup/privat/Dokumente/tief/fotos.zip"}) {
            f.fakes.fs.addFile(file, old);
        }

        f.run.Start_ButtonClick();

        QCOMPARE(f.fakes.fs.removed, removed);
    }

    // A source equal to a target (the paths differ only by a trailing slash here) is left out,
    // because its backup would land inside itself. The run fails but is not ended.
    void sourceThatIsATargetIsLeftOut_data()
    {
        QTest::addColumn<QString>("target2");
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QString>("line");
        QTest::newRow("target 1")
            << "" << QStringList{"/s1/", "/backup"}
            << "Verzeichnis 2 \"/backup\" ist selbst das Ziel \"/backup/\" und wird nicht "
               "gesichert: seine Sicherung läge in ihm und wüchse mit jedem Lauf.";
        QTest::newRow("target 2")
            << "/mnt/zwei" << QStringList{"/mnt/zwei/", "/s2/"}
            << "Verzeichnis 1 \"/mnt/zwei/\" ist selbst das Ziel \"/mnt/zwei\" und wird "
               "nicht gesichert: seine Sicherung läge in ihm und wüchse mit jedem Lauf.";
    }

    void sourceThatIsATargetIsLeftOut()
    {
        QFETCH(QString, target2);
        QFETCH(QStringList, sources);
        QFETCH(QString, line);
        RunFixture f;
        f.settings.setSources(sources);
        f.settings.set(SettingId::TargetDir2, target2);
        f.settings.set(SettingId::Action, Action::CopyAndZip);
        f.settings.set(SettingId::ZipJeSubDir, false);
        f.fakes.fs.addDir("/mnt/zwei");

        const BackupRun::Outcome outcome = f.run.Start_ButtonClick();

        QCOMPARE(outcome.end, BackupRun::End::Normal);
        QVERIFY(outcome.failed);
        QCOMPARE(outcome.problem, line);
        // The refusal is logged once, not once for the copy and again for the zip.
        QCOMPARE(f.view.log.count(line), 1);
        // the other source is backed up as always, and nothing of this one
        const QString other = sources.at(0) == "/s1/" ? "s1" : "s2";
        const QStringList steps = f.work();
        // The other source is copied and zipped as usual, and the refused one is neither.
        QCOMPARE(steps.filter("copy:"), QStringList{"copy:/backup/" + other});
        QCOMPARE(steps.filter("zip:"), QStringList{"zip:/backup/" + other + "~Backup20210501.zip"});
    }

    // Target 1 is the folder above a source: the copy would go into the source itself. The archive goes into
    // target 1 as always.
    void sourceWhoseCopyWouldBeItself()
    {
        // Target 1 is the source's parent, so the copy to target 1 plus the last folder name would
        // be the source folder itself.
        RunFixture f;
        f.settings.set(SettingId::TargetDir, "/home/anna/");
        f.settings.setSources({"/home/anna/Docs/", "", "", ""});
        f.settings.set(SettingId::Action, Action::CopyAndZip);
        f.settings.set(SettingId::ZipJeSubDir, false);
        f.fakes.fs.addFile("/home/anna/Docs/brief.txt");

        const BackupRun::Outcome outcome = f.run.Start_ButtonClick();

        const QString line =
            "Copy1 -> Fehler beim kopieren ! Die Kopie von \"/home/anna/Docs/\" ginge nach "
            "\"/home/anna/Docs\", in die Quelle selbst (Zielverzeichnis 1 ist der Ordner über "
            "ihr). Wählen Sie ein anderes Zielverzeichnis 1.";
        QVERIFY(outcome.failed);
        QCOMPARE(outcome.problem, line);
        // The copy is refused right after its start line, as a failure.
        QCOMPARE(f.view.log.mid(0, 2), (QStringList{"Copy1 started...", line}));
        // The archive still goes into target 1, named after the source's whole path.
        QCOMPARE(f.work(), (QStringList{"zip:/home/anna/home~anna~Docs~Backup20210501.zip", "save"}));
    }

    // Both sources end in Docs, so both copies go to /backup/Docs. Files with the same relative
    // path collide, because the copy can keep only one of them.
    void sourcesCopiedIntoOneFolder_data()
    {
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<bool>("subDirs");
        QTest::addColumn<QStringList>("files"); // below the sources' common parent "/q/"
        QTest::addColumn<QString>("line");
        const QStringList docs{"/q/a/Docs/", "/q/b/Docs/"};
        const QString both =
            "Copy2: \"/q/b/Docs/\" und \"/q/a/Docs/\" (Copy1) werden beide nach \"/backup/Docs\" "
            "kopiert; ";
        // One collision uses the singular wording and names the file.
        QTest::newRow("one file in both")
            << docs << false << true
            << QStringList{"a/Docs/x.txt", "a/Docs/nur-a", "b/Docs/x.txt", "b/Docs/sub/y"}
            << both + "1 Datei hat in beiden denselben Namen, die Kopie hält nur eine davon: \"x.txt\".";
        // Five collisions: the first three are named and the rest are only counted (3 named + 2
        // more = 5).
        QTest::newRow("five, three named")
            << docs << false << true
            << QStringList{"a/Docs/1", "a/Docs/2", "a/Docs/s/3", "a/Docs/4", "a/Docs/5",
                           "b/Docs/1", "b/Docs/2", "b/Docs/s/3", "b/Docs/4", "b/Docs/5"}
            << both + "5 Dateien haben in beiden denselben Namen, die Kopie hält von jeder nur eine: \"1\", "
                      "\"2\", \"s/3\" und 2 weitere.";
        QTest::newRow("nothing in both")
            << docs << false << true << QStringList{"a/Docs/x", "b/Docs/y"} << "";
        // Without subfolders only the top level is copied, so a clash below it does not count.
        QTest::newRow("in both only below, without subfolders")
            << docs << false << false << QStringList{"a/Docs/s/x", "b/Docs/s/x"} << "";
        // The same folder written with and without a trailing slash counts as one source, not a
        // clash.
        QTest::newRow("one folder named twice")
            << QStringList{"/q/a/Docs/", "/q/a/Docs"} << false << true << QStringList{"a/Docs/x"} << "";
        // On a target that ignores case, Docs and docs are one folder; the warning names the later
        // source's spelling.
        QTest::newRow("names the target takes for one")
            << QStringList{"/q/a/Docs/", "/q/b/docs/"} << true << true << QStringList{"a/Docs/x", "b/docs/x"}
            << "Copy2: \"/q/b/docs/\" und \"/q/a/Docs/\" (Copy1) werden beide nach \"/backup/docs\" kopiert; 1 "
               "Datei hat in beiden denselben Namen, die Kopie hält nur eine davon: \"x\".";
        QTest::newRow("names a Linux target tells apart")
            << QStringList{"/q/a/Docs/", "/q/b/docs/"} << false << true << QStringList{"a/Docs/x", "b/docs/x"}
            << "";
    }

    void sourcesCopiedIntoOneFolder()
    {
        QFETCH(QStringList, sources);
        QFETCH(bool, ignoreCase);
        QFETCH(bool, subDirs);
        QFETCH(QStringList, files);
        QFETCH(QString, line);
        RunFixture f;
        f.settings.setSources(sources);
        f.settings.set(SettingId::Action, Action::CopyOnly);
        f.settings.set(SettingId::SubDirs, subDirs);
        f.fakes.fs.namesIgnoreCase = ignoreCase;
        for (const QString &file : files) {
            f.fakes.fs.addFile("/q/" + file);
        }

        // The collision is a warning only, never a failure, and is logged once.
        const BackupRun::Outcome outcome = f.run.Start_ButtonClick();

        QCOMPARE(f.view.log.filter("werden beide"), line.isEmpty() ? QStringList{} : QStringList{line});
        QCOMPARE(outcome.warned, !line.isEmpty());
        QVERIFY(!outcome.failed);
        if (!line.isEmpty()) { // after the copy it is about
            // The warning comes right after the second source's OK line, once the folder both
            // copies go into is known.
            QCOMPARE(f.view.log.at(f.view.log.indexOf(line) - 1), "Copy2 \"" + sources[1] + "\" OK.");
        }
    }

    // A source holding a target would copy and pack the backups into themselves. The targets are
    // excluded from that source's copy and archives, with one log line for both.
    void targetsInsideASourceAreLeftOut()
    {
        // Target 1 is a subfolder of source 1, target 2 lies deeper in it; source 2 holds neither.
        RunFixture f;
        f.settings.setSources({"/home/anna/", "/s2/"});
        f.settings.set(SettingId::TargetDir, "/home/anna/Sicherung/");
        f.settings.set(SettingId::TargetDir2, "/home/anna/Fotos/Kopie");
        f.settings.set(SettingId::Action, Action::CopyAndZip);
        f.settings.set(SettingId::ZipJeSubDir, true);
        for (const char *dir : {"/home/anna/Sicherung", "/home/anna/Fotos/Kopie", "/home/anna/Briefe"}) {
            f.fakes.fs.addDir(dir);
        }

        QCOMPARE(f.run.Start_ButtonClick().end, BackupRun::End::Normal);

        QCOMPARE(f.view.log.filter("enthält"),
                 QStringList{"Verzeichnis 1 \"/home/anna/\" enthält die Ziele \"/home/anna/Sicherung/\" und "
                             "\"/home/anna/Fotos/Kopie\"; sie werden nicht mitgesichert."});
        // Two copier calls, one per source. Only the first call excludes the folders, by appending
        // /XD with both targets.
        QCOMPARE(f.fakes.runner.calls.size(), 2);
        QVERIFY(
            f.fakes.runner.calls[0].paramString.endsWith(" /XD /home/anna/Sicherung /home/anna/Fotos/Kopie"));
        QVERIFY(!f.fakes.runner.calls[1].paramString.contains("/XD"));
        // the own files, Fotos (with target 2 left out), Briefe; no archive of target 1 itself; source 2 as
        // ever
        QStringList commands;
        for (const FakeCommandCapture::Call &call : f.fakes.capture.calls) {
            // Everything up to the archiver's " u " command is dropped, so the comparison starts
            // with the switches.
            commands << call.commandLine.mid(call.commandLine.indexOf(" u ") + 3);
        }
        // Per subfolder, the source's own files are packed without -r and with both targets
        // excluded. Fotos is packed with -r and only target 2 excluded, Briefe plainly, and the
        // subfolder that is target 1 gets no archive of its own.
        QCOMPARE(commands,
                 (QStringList{
                     "\"-x/home/anna/Sicherung\" \"-x/home/anna/Fotos/Kopie\" "
                     "\"/home/anna/Sicherung/home~anna~Backup20210501.zip\" \"/home/anna/*.*\"",
                     "-r \"-x/home/anna/Fotos/Kopie\" "
                     "\"/home/anna/Sicherung/home~anna~Fotos~Backup20210501.zip\" \"/home/anna/Fotos/*.*\"",
                     "-r \"/home/anna/Sicherung/home~anna~Briefe~Backup20210501.zip\" "
                     "\"/home/anna/Briefe/*.*\"",
                     "\"/home/anna/Sicherung/s2~Backup20210501.zip\" \"/s2/*.*\""}));
    }

    // The lines compared are those after source 4's OK line, that is, everything the target 2 step
    // logs.
    void target2Lines_data()
    {
        QTest::addColumn<QString>("target2");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("copyOk");
        QTest::addColumn<QStringList>("lines");
        // With no target 2 set, nothing follows the last copy.
        QTest::newRow("none") << "" << false << true << QStringList{};
        QTest::newRow("copied") << "/mnt/zwei" << true << true
                                << QStringList{"Add copy to additional directory started...",
                                               "Copy /backup/ -> /mnt/zwei OK."};
        QTest::newRow("failed") << "/mnt/zwei" << true << false
                                << QStringList{"Add copy to additional directory started...",
                                               "Add copy -> Zugriff verweigert",
                                               "Add copy -> Fehler beim kopieren in Ziel Verzeichnis2 !"};
        // a disk's mount point that is gone: the copy lands on the disk below
        QTest::newRow("made") << "/mnt/zwei" << false << true
                              << QStringList{
                                     "Add copy to additional directory started...",
                                     "Ziel Verzeichnis2 \"/mnt/zwei\" existierte nicht und wurde angelegt.",
                                     "Copy /backup/ -> /mnt/zwei OK."};
        // When the copy fails after the folder was made, the same two error lines appear as for an
        // existing folder, and no line about making it.
        QTest::newRow("not made") << "/mnt/zwei" << false << false
                                  << QStringList{"Add copy to additional directory started...",
                                                 "Add copy -> Zugriff verweigert",
                                                 "Add copy -> Fehler beim kopieren in Ziel Verzeichnis2 !"};
    }
    void target2Lines()
    {
        QFETCH(QString, target2);
        QFETCH(bool, exists);
        QFETCH(bool, copyOk);
        QFETCH(QStringList, lines);
        RunFixture f;
        f.settings.set(SettingId::TargetDir2, target2);
        // Only rows whose folder exists add it to the fake file system.
        if (exists)
            f.fakes.fs.addDir(target2);
        f.fakes.folderCopy.result = copyOk;
        const BackupRun::Outcome outcome = f.run.Start_ButtonClick();
        QCOMPARE(outcome.end, BackupRun::End::Normal);
        QCOMPARE(outcome.failed, !copyOk);
        // A warning only when target 2 was set, did not exist and the copy then worked. In the
        // made row: !false && true && non-empty gives true.
        QCOMPARE(outcome.warned, !exists && copyOk && !target2.isEmpty());
        const qsizetype at = f.view.log.indexOf("Copy4 \"/s4/\" OK.");
        QCOMPARE(f.view.log.mid(at + 1), lines);
        if (!target2.isEmpty()) {
            // The copy is called once, from target 1 to target 2, whether or not target 2 had to
            // be made.
            QCOMPARE(f.fakes.folderCopy.calls, (QList<std::pair<QString, QString>>{{"/backup/", target2}}));
        }
    }

    // The source sits in slot 4. The target 2 copy is refused when copying target 1 into target 2
    // would write into that source.
    void target2NeverWritesIntoASource_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target2");
        QTest::addColumn<QString>("refusal"); // empty: copied
        // Target 2 is the source's parent: /backup/Docs would be copied to the source itself.
        QTest::newRow("target 2 the source's parent")
            << "/home/anna/Docs/"
            << "/home/anna"
            << "Add copy -> Verzeichnis 4 \"/home/anna/Docs/\" liegt in Ziel Verzeichnis2 \"/home/anna\": die Kopie "
               "von \"/backup/Docs\" schriebe in die Quelle.";
        // A path written with ./ is still seen as the source.
        QTest::newRow("target 2 the source, given apart")
            << "/home/anna/Docs/"
            << "/home/anna/./Docs"
            << "Add copy -> Verzeichnis 4 \"/home/anna/Docs/\" ist Ziel Verzeichnis2 \"/home/anna/./Docs\": die "
               "Kopie von \"/backup\" schriebe in die Quelle.";
        // The source lies below target 2, but target 1 has no folder x, so the copy writes nothing
        // into the source and goes ahead.
        QTest::newRow("deeper, where target 1 holds nothing") << "/home/anna/x/Docs/"
                                                              << "/home/anna"
                                                              << "";
        QTest::newRow("beside it") << "/home/anna/Docs/"
                                   << "/home/bert"
                                   << "";
    }

    void target2NeverWritesIntoASource()
    {
        QFETCH(QString, source);
        QFETCH(QString, target2);
        QFETCH(QString, refusal);
        RunFixture f;
        f.settings.setSources({"/s1/", "", "", source});
        f.settings.set(SettingId::TargetDir2, target2);
        f.fakes.fs.addDir(source);
        f.fakes.fs.addDir("/home/bert");

        const BackupRun::Outcome outcome = f.run.Start_ButtonClick();

        // A refusal is a failure and skips the CopyDir call altogether.
        QCOMPARE(outcome.failed, !refusal.isEmpty());
        QCOMPARE(f.fakes.folderCopy.calls.size(), refusal.isEmpty() ? 1 : 0);
        if (!refusal.isEmpty()) {
            // The refusal line and the usual target 2 error line are the only lines after the
            // target 2 step's start.
            QCOMPARE(f.view.log.mid(f.view.log.indexOf("Add copy to additional directory started...") + 1),
                     (QStringList{refusal, "Add copy -> Fehler beim kopieren in Ziel Verzeichnis2 !"}));
        }
    }

    // A backup disk or share that is not mounted leaves an empty folder: target 1 there stops the run before
    // any work, target 2 there is not copied into, and a source there is said to be on it.
    void targetsOnADiskNotMounted()
    {
        const QString tail =
            " ist laut /etc/fstab ein eigenes Laufwerk, aber nicht eingehängt. Die Sicherung "
            "landete sonst im leeren Ordner auf dem Laufwerk darunter. Hängen Sie es ein und "
            "starten Sie die Sicherung erneut.";
        // Target 1 below a mount point that is not mounted ends the run at the pre-checks, before
        // any work. No folder is made, unlike a plainly missing target 1 in missingTarget1.
        RunFixture one;
        one.settings.set(SettingId::TargetDir, "/mnt/nas/sicherung/");
        one.settings.set(SettingId::DelOlderZip, 3);
        one.fakes.fs.addDir("/mnt/nas");
        one.fakes.fs.unmounted = QStringList{"/mnt/nas"};
        const BackupRun::Outcome refused = one.run.Start_ButtonClick();
        QCOMPARE(refused.end, BackupRun::End::PreCheck);
        QCOMPARE(refused.problem, "Zielverzeichnis 1 \"/mnt/nas/sicherung/\": \"/mnt/nas\"" + tail);
        QVERIFY(one.work().isEmpty());
        QVERIFY(one.fakes.fs.madeDirs.isEmpty());

        // Target 2 below an unmounted mount point is never copied into. The rest of the run goes
        // on and counts as failed.
        RunFixture two;
        two.settings.set(SettingId::TargetDir2, "/mnt/usb/Kopie");
        two.fakes.fs.unmounted = QStringList{"/mnt/usb"};
        const BackupRun::Outcome outcome = two.run.Start_ButtonClick();
        QCOMPARE(outcome.end, BackupRun::End::Normal);
        QVERIFY(outcome.failed);
        QVERIFY(two.fakes.folderCopy.calls.isEmpty());
        QCOMPARE(two.view.log.mid(two.view.log.indexOf("Add copy to additional directory started...") + 1),
                 (QStringList{"Add copy -> Ziel Verzeichnis2 \"/mnt/usb/Kopie\": \"/mnt/usb\"" + tail,
                              "Add copy -> Fehler beim kopieren in Ziel Verzeichnis2 !"}));
        // The sources were still copied, so only the target 2 step was skipped.
        QVERIFY(two.work().contains("copy:/backup/s4"));

        // a source there: the usual line of a missing source, and why
        RunFixture three;
        three.settings.setSources({"/s1/", "/mnt/nas/Fotos/", "", ""});
        three.fakes.fs.addDir("/mnt/nas");
        three.fakes.fs.unmounted = QStringList{"/mnt/nas"};
        QCOMPARE(three.run.Start_ButtonClick().end, BackupRun::End::MissingSource);
        const QString why = "Verzeichnis 2 \"/mnt/nas/Fotos/\": \"/mnt/nas\" ist laut /etc/fstab ein eigenes "
                            "Laufwerk, aber nicht eingehängt.";
        QCOMPARE(three.view.log.mid(three.view.log.indexOf(why)),
                 (QStringList{why, "Verzeichnis 2 existiert nicht !"}));
    }

    // After the work, the window is shown and restored and events are pumped around a one-second
    // wait before the log is saved. Only then does AutoExit close the window and AutoSDown call
    // ExitWin, close first when both are set.
    void wrapUp_data()
    {
        QTest::addColumn<bool>("autoExit");
        QTest::addColumn<bool>("autoSDown");
        QTest::addColumn<QStringList>("tail");
        const QStringList common{"show", "restore", "pump", "wait:1000", "pump", "write:" + Copylog};
        QTest::newRow("neither") << false << false << common;
        QTest::newRow("AutoExit") << true << false << common + QStringList{"close"};
        QTest::newRow("AutoSDown") << false << true << common + QStringList{"ExitWin:5"};
        QTest::newRow("both: close, then shutdown")
            << true << true << common + QStringList{"close", "ExitWin:5"};
    }
    // The run: and log: prefixes are in the filter so that any copy or log line after the wrap-up
    // would break the tail comparison.
    void wrapUp()
    {
        QFETCH(bool, autoExit);
        QFETCH(bool, autoSDown);
        QFETCH(QStringList, tail);
        RunFixture f;
        f.settings.set(SettingId::AutoFin, autoExit);
        f.settings.set(SettingId::AutoShutDown, autoSDown);
        QCOMPARE(f.run.Start_ButtonClick().end, BackupRun::End::Normal);
        const QStringList events = f.fakes.journal.only(
            {"show", "restore", "pump", "wait:1000", "write:", "close", "ExitWin:", "run:", "log:"});
        QCOMPARE(events.mid(events.size() - tail.size()), tail);
        QCOMPARE(f.view.restores, 1);
        // The saved log holds only the copy lines: no prune line (pruning is off) and no target 2
        // lines (none set).
        QCOMPARE(f.fakes.fs.written.value(Copylog),
                 (QStringList{"Copy1 started...", "Copy1 \"/s1/\" OK.", "Copy2 started...",
                              "Copy2 \"/s2/\" OK.", "Copy4 started...", "Copy4 \"/s4/\" OK."}));
    }

    // When the log cannot be saved, the window is not closed and the machine is not shut down, so
    // the failure line stays visible.
    void unsavedLogStopsBeforeCloseAndShutdown()
    {
        RunFixture f;
        f.settings.set(SettingId::AutoFin, true);
        f.settings.set(SettingId::AutoShutDown, true);
        f.fakes.fs.failWrites = true;
        const BackupRun::Outcome outcome = f.run.Start_ButtonClick();
        QVERIFY(outcome.failed);
        QCOMPARE(f.view.log.last(), "Copylog.txt konnte nicht gespeichert werden: Keine Berechtigung");
        QCOMPARE(f.view.closes, 0);
        QVERIFY(f.fakes.shutdown.flags.isEmpty());
    }

    // ExitWin is called once with its flags. A refusal by the system is logged as the last line
    // and makes the run failed.
    void refusedShutdownIsReported()
    {
        RunFixture f;
        f.settings.set(SettingId::AutoShutDown, true);
        f.fakes.shutdown.accept = false;
        QVERIFY(f.run.Start_ButtonClick().failed);
        QCOMPARE(f.fakes.shutdown.flags, QList<quint16>{5});
        QCOMPARE(f.view.log.last(), "AutoSDown -> Herunterfahren wurde vom System abgelehnt !");
    }

    // What follows a run (the remembered success, a notification) must not race the power-off.
    void beforeShutdownHookComesFirst()
    {
        // The hook runs only when a shutdown follows, with the final outcome and before ExitWin:
        // zero ExitWin calls are seen inside it. Without AutoSDown it is not called at all.
        for (const bool autoSDown : {false, true}) {
            RunFixture f;
            f.settings.set(SettingId::AutoShutDown, autoSDown);
            QStringList seen;
            f.run.setBeforeShutdown([&](const BackupRun::Outcome &outcome) {
                seen << QStringLiteral("failed:%1 ExitWin calls:%2")
                            .arg(outcome.failed)
                            .arg(f.fakes.shutdown.flags.size());
            });
            f.run.Start_ButtonClick();
            QCOMPARE(seen, autoSDown ? QStringList{"failed:0 ExitWin calls:0"} : QStringList{});
            QCOMPARE(f.fakes.shutdown.flags.size(), autoSDown ? 1 : 0);
        }
    }

    // One status is queued each for the copier and the archiver; the expected problem lines all
    // name source 1. problem is the first failed line if any, otherwise the first warning.
    void outcomeFlags_data()
    {
        QTest::addColumn<int>("archiverStatus");
        QTest::addColumn<int>("copierStatus");
        QTest::addColumn<QString>("target2");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("warned");
        QTest::addColumn<QString>("problem"); // the first line that failed, else the first that warned
        // Copier statuses 1 and 3 count as success without a warning.
        QTest::newRow("all fine") << 0 << 1 << "" << false << false << "";
        QTest::newRow("copied, extras in the copy") << 0 << 3 << "" << false << false << "";
        // a folder of the source is a file in the copy: robocopy succeeds and leaves it out, every run
        const QString mismatch =
            "Copy1 \"/s1/\" Warnung: Was in der Quelle ein Ordner ist und in der Kopie eine "
            "Datei (oder umgekehrt), wurde nicht kopiert (robocopy Status 5, \"Keine "
            "Übereinstimmung\" in /opt/p/RoboCopy.dat). Entfernen Sie es aus der Kopie";
        // Status 5 warns, and the line tells which file to clean so the next run can copy it.
        QTest::newRow("copied, with a mismatch")
            << 0 << 5 << "" << false << true << mismatch + ", damit der nächste Lauf es sichert.";
        // With a target 2 set, the line also names that copy to clean.
        QTest::newRow("copied, with a mismatch, and a target 2")
            << 0 << 5 << "/mnt/usb" << false << true
            << mismatch + " (und aus Ziel Verzeichnis2 \"/mnt/usb\"), damit der nächste Lauf es sichert.";
        QTest::newRow("nothing to pack")
            << 10 << 0 << "" << false << true
            << "ZIP1 \"/s1/\" Warnung: WinRAR Status 10, keine Dateien gefunden, Archiv unverändert.";
        QTest::newRow("archiver failed")
            << 2 << 0 << "" << true << false << "ZIP1 \"/s1/\" -> Fehler beim Packen ! (WinRAR Status 2)";
        QTest::newRow("copier failed")
            << 0 << 8 << "" << true << false << "Copy1 -> Fehler beim kopieren ! (robocopy Status 8)";
        // The copy comes before the pack, so its failure is the problem even though the archiver
        // also failed.
        QTest::newRow("copier failed, then the archiver")
            << 2 << 8 << "" << true << false << "Copy1 -> Fehler beim kopieren ! (robocopy Status 8)";
        // and the copy into target 2 fails after it: the failure is what the notice shows
        QTest::newRow("a warning before a failure")
            << 1 << 0 << "/backup/innen" << true << true
            << "Add copy -> Fehler beim kopieren in Ziel Verzeichnis2 !";
    }
    void outcomeFlags()
    {
        QFETCH(int, archiverStatus);
        QFETCH(int, copierStatus);
        QFETCH(QString, target2);
        QFETCH(bool, failed);
        QFETCH(bool, warned);
        QFETCH(QString, problem);
        RunFixture f;
        f.settings.set(SettingId::Action, Action::CopyAndZip);
        f.settings.set(SettingId::TargetDir2, target2);
        f.fakes.capture.scripts << FakeCommandCapture::Script{{}, captureResult(true, archiverStatus)};
        f.fakes.runner.results << programResult(true, copierStatus);
        // Only the target 2 inside target 1 makes the fake copy fail.
        f.fakes.folderCopy.result = target2 != "/backup/innen";
        const BackupRun::Outcome outcome = f.run.Start_ButtonClick();
        QCOMPARE(outcome.end, BackupRun::End::Normal);
        QCOMPARE(outcome.failed, failed);
        QCOMPARE(outcome.warned, warned);
        QCOMPARE(outcome.problem, problem);
    }

    // The stamp in the archive name comes from the fake clock, not from the system time. Insert
    // switches to the shorter form.
    void dateTextFromTheClock_data()
    {
        QTest::addColumn<bool>("insertZip");
        QTest::addColumn<QString>("archive");
        QTest::newRow("day") << false << "zip:/backup/s1~Backup20211224.zip";
        QTest::newRow("month with insert ZIP") << true << "zip:/backup/s1~Backup1221.zip";
    }
    void dateTextFromTheClock()
    {
        QFETCH(bool, insertZip);
        QFETCH(QString, archive);
        RunFixture f;
        // The clock is set a minute before midnight; the name must still use that day.
        f.fakes.clock.current = QDateTime(QDate(2021, 12, 24), QTime(23, 59));
        f.settings.set(SettingId::Action, Action::ZipOnly);
        f.settings.set(SettingId::Insert, insertZip);
        f.run.Start_ButtonClick();
        QCOMPARE(f.work().first(), archive);
    }

    // A second Start from inside the running run, as a click handled while events are pumped. It
    // is refused at once and the outer run goes on.
    void startDuringARunIsRefused()
    {
        RunFixture f;
        int pumps = 0;
        // Filled in as Normal, so the comparison fails if the inner call never happens.
        BackupRun::Outcome inner{BackupRun::End::Normal, false, false, {}};
        bool runningInside = false;
        f.view.onProcessMessages = [&] {
            // The second pump comes after source 1 and before source 2, so the refusal is the
            // third log line.
            if (++pumps == 2) { // before directory 2
                runningInside = f.run.running();
                inner = f.run.Start_ButtonClick();
            }
        };

        const BackupRun::Outcome outer = f.run.Start_ButtonClick();

        QVERIFY(runningInside);
        QCOMPARE(inner.end, BackupRun::End::Refused);
        QCOMPARE(inner.problem, "Start abgelehnt: eine Sicherung läuft bereits.");
        QCOMPARE(outer.end, BackupRun::End::Normal);
        QCOMPARE(f.view.log.mid(0, 3), (QStringList{"Copy1 started...", "Copy1 \"/s1/\" OK.",
                                                    "Start abgelehnt: eine Sicherung läuft bereits."}));
        // All three sources are still copied, and the window is normalized and restored once, by
        // the outer run only.
        QCOMPARE(f.fakes.runner.calls.size(), 3);
        QCOMPARE(f.view.normalizes, 1);
        QCOMPARE(f.view.restores, 1);
        // The refused start never tries the lock; the running flag turns it away first.
        QCOMPARE(f.fakes.lock.tries, 1);
        QVERIFY(!f.run.running());
    }

    void lockHeldByAnotherProcess()
    {
        RunFixture f;
        // The lock fake reports that another process holds it.
        f.fakes.lock.heldElsewhere = true;
        const BackupRun::Outcome outcome = f.run.Start_ButtonClick();
        QCOMPARE(outcome.end, BackupRun::End::Refused);
        // The lock's reason is shown in a message box and returned as the problem. The log keeps
        // the earlier run's line, because the run never starts.
        QCOMPARE(f.view.messages, QStringList{f.fakes.lock.reason});
        QCOMPARE(outcome.problem, f.view.messages.first());
        QCOMPARE(f.view.log, QStringList{"Zeile vom letzten Lauf"});
        QCOMPARE(f.view.shows, 1);
        // The window is shown once for the message but never normalized or restored.
        QCOMPARE(f.view.normalizes + f.view.restores, 0);
        QVERIFY(f.work().isEmpty());
        // No unlock, because the lock was never taken.
        QCOMPARE(f.fakes.lock.unlocks, 0);
    }

    void runWithoutLock()
    {
        RunFixture f;
        // Services built without a lock; the run must then work without locking. The new run needs
        // its program folder set again.
        const Services noLock = f.fakes.services(false);
        BackupRun run(f.settings, f.view, noLock);
        run.setProgdir("/opt/p/");
        QCOMPARE(run.Start_ButtonClick().end, BackupRun::End::Normal);
        QCOMPARE(f.fakes.lock.tries, 0);
    }

    // With a separate files folder, the tools still come from the program folder. The copier's log
    // and Copylog.txt go to the files folder, and no other file is written.
    void installedCopyKeepsItsFilesApart()
    {
        // The programs come from the installation, the copier's log and the run log go to the user's folder.
        RunFixture f;
        f.settings.set(SettingId::Action, Action::CopyAndZip);
        f.fakes.fs.addDir("/home/anna/.local/state/sicherung/");
        f.run.setFilesDir("/home/anna/.local/state/sicherung/");
        QCOMPARE(f.run.Start_ButtonClick().end, BackupRun::End::Normal);
        QVERIFY(!f.fakes.runner.calls.isEmpty() && !f.fakes.capture.calls.isEmpty());
        for (const FakeProgramRunner::Call &call : f.fakes.runner.calls) {
            QCOMPARE(call.executeFile, "/opt/p/Cmd.exe");
            QVERIFY2(call.paramString.endsWith(" /LOG:/home/anna/.local/state/sicherung/RoboCopy.dat"),
                     qPrintable(call.paramString));
        }
        for (const FakeCommandCapture::Call &call : f.fakes.capture.calls) {
            QVERIFY2(call.commandLine.startsWith("/opt/p/WinRar.exe u "), qPrintable(call.commandLine));
        }
        // The only file written is the log, in the files folder and not in the program folder.
        QCOMPARE(f.fakes.fs.written.keys(), QStringList{"/home/anna/.local/state/sicherung/Copylog.txt"});
    }
};

// Runs the tests with a QCoreApplication, so no window system is needed.
QTEST_GUILESS_MAIN(TestBackupRun)
#include "tst_BackupRun.moc"
