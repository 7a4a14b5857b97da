// sicherung --run on awkward but real setups, end to end: each run must either back everything up or say in
// its log and exit status what it left out. The real program, its companion programs and real trees in a
// temporary folder; archives read back by Python's zipfile.
#include "E2eSupport.h"
#include "common/CaseInsensitiveFolder.h"
#include "common/ProcessProbe.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using e2e::run;

class TestRunSafety : public QObject {
    Q_OBJECT

private slots:
    void init();
    void oneArchiveNameForTwoFolders_data();
    void oneArchiveNameForTwoFolders();
    void archivesThatTheTargetTakesForOne();
    void confirmationOnlyOnStatusZero();
    void noActionChosenWarns();
    void missingTargetsAreCreatedWithAWarning();
    void targetsInsideTheSourceAreLeftOut_data();
    void targetsInsideTheSourceAreLeftOut();
    void sourceThatIsATargetIsLeftOut();
    void target2NeverWritesIntoASource();
    void lockAndCompanionProgramsFollowTheRun();
    void noLockNoRun();
    void leftoversOfKilledCopiesAreRemovedByTheNextRun();

private:
    struct Run {
        int exitCode = -1;
        QStringList log;
        QByteArray err;
    };

    QString path(const QString &rel) const { return m_dir->path() + QLatin1Char('/') + rel; }
    void writeSettings(const QStringList &lines);
    Run runBackup(const QStringList &extraEnv = {});
    QString archive(const QString &sourceText, bool insertZip = false) const;
    // The kill tests' robocopy in place of robocopy: it pauses once its first temporary file exists when the
    // environment names a marker file, and copies as robocopy does when it names none.
    void installPausingCopier();
    // Starts a run with the settings file settings and the environment entries env ("NAME=value").
    void startBackup(QProcess &process, const QString &settings, const QStringList &env);
    // The temporary files of robocopy and of the copy into target 2 below root.
    static QStringList temporaryFiles(const QString &root);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestRunSafety::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(e2e::copyPrograms(path(QStringLiteral("prog")),
                              {QStringLiteral("sicherung"), QStringLiteral("robocopy")}));
    QDir().mkpath(path(QStringLiteral("ziel")));
}

void TestRunSafety::writeSettings(const QStringList &lines)
{
    QFile file(path(QStringLiteral("profil.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(("[Zip]\nChkReg=1\n" + lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

TestRunSafety::Run TestRunSafety::runBackup(const QStringList &extraEnv)
{
    const e2e::ProcessResult r =
        run(path(QStringLiteral("prog/sicherung")),
            {QStringLiteral("--run"), QStringLiteral("--settings"), path(QStringLiteral("profil.ini"))},
            extraEnv);
    return {r.exitCode, QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts), r.err};
}

// The archive of a source in target 1 "ziel/", named as the run names it today.
QString TestRunSafety::archive(const QString &sourceText, bool insertZip) const
{
    const QDate today = QDate::currentDate();
    const QString dt =
        insertZip ? today.toString(QStringLiteral("MMyy")) : today.toString(QStringLiteral("yyyyMMdd"));
    return path(QStringLiteral("ziel/")) +
           sourceText.mid(1).left(100).replace(QLatin1Char('/'), QLatin1Char('~')) +
           QStringLiteral("Backup") + dt + QStringLiteral(".zip");
}

void TestRunSafety::oneArchiveNameForTwoFolders_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("perSubfolder");
    QTest::addColumn<QString>("archiveOf"); // the folder whose name the shared archive bears
    const QString deep = QStringLiteral("d/") + QString(100, QLatin1Char('x'));
    QTest::newRow("a~b and a/b") << "d/a~b"
                                 << "d/a/b" << false << "d/a~b";
    QTest::newRow("alike in the first 100 characters")
        << deep + "/eins" << deep + "/zwei" << false << deep + "/eins";
    // the own files of d/a~b/ and the subfolder archive of d/a/ for its folder b
    QTest::newRow("subfolder archive") << "d/a~b"
                                       << "d/a" << true << "d/a~b";
}

void TestRunSafety::oneArchiveNameForTwoFolders()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, perSubfolder);
    QFETCH(QString, archiveOf);
    QVERIFY(e2e::writeFile(path(first + "/eins.txt"), "1"));
    QVERIFY(e2e::writeFile(path(second + (perSubfolder ? "/b/zwei.txt" : "/zwei.txt")), "2"));
    // "insert ZIP" off: the second folder must not be refused as an archive of an earlier run either
    writeSettings({"ZipDir1=" + path(first), "ZipDir2=" + path(second), "Action=1", "Insert=0",
                   "NotExistDel=1", QStringLiteral("ZipJeSubDir=%1").arg(perSubfolder),
                   "TargetDir=" + path("ziel")});

    const Run r = runBackup();

    QVERIFY2(r.exitCode == 1, qPrintable(r.log.join('\n') + r.err));
    const QString shared = archive(path(archiveOf) + "/");
    const QString secondDir = path(second) + (perSubfolder ? "/b/" : "/");
    QVERIFY2(r.log.contains("ZIP1 \"" + secondDir + "\" -> Fehler beim Packen ! Das Archiv " + shared +
                            " wurde in diesem Lauf schon für \"" + path(first) +
                            "/\" gepackt und bleibt "
                            "unverändert."),
             qPrintable(r.log.join('\n')));
    QString report;
    QCOMPARE(e2e::zipNames(shared, &report), QStringList{"eins.txt"});
    // No message box: the run went on to its end; standard error holds only the notice that this profile
    // has not had a run without failure yet.
    QCOMPARE(r.err.trimmed(),
             QStringLiteral("Mit \"profil.ini\" ist noch keine Sicherung ohne Fehler gelaufen."));
    QVERIFY(QFileInfo::exists(path("prog/Copylog.txt")));
}

// Subfolders "Bilder" and "bilder", one archive each, onto an exFAT stick: there the two archive names are
// one file, and updating it for the second folder would drop the first folder's entries.
void TestRunSafety::archivesThatTheTargetTakesForOne()
{
    const CaseInsensitiveFolder stick(m_dir->path());
    if (!stick.ready()) {
        QSKIP(qPrintable(stick.why()));
    }
    QVERIFY(e2e::writeFile(path("d/Bilder/eins.txt"), "1"));
    QVERIFY(e2e::writeFile(path("d/bilder/zwei.txt"), "2"));
    const QString target = stick.path() + "/ziel/";
    QVERIFY(QDir().mkpath(target));
    writeSettings({"ZipDir1=" + path("d"), "Action=1", "Insert=1", "NotExistDel=1", "ZipJeSubDir=1",
                   "TargetDir=" + target});

    const Run r = runBackup();

    QVERIFY2(r.exitCode == 1, qPrintable(r.log.join('\n') + r.err));
    // the subfolder listed first keeps its archive, whichever it is; the other is refused, not merged in
    const QStringList archives = QDir(target).entryList(QDir::Files);
    QCOMPARE(archives.size(), 1);
    const bool upperFirst = archives.first().contains("~Bilder~");
    const QString kept = upperFirst ? "Bilder" : "bilder", refused = upperFirst ? "bilder" : "Bilder";
    QCOMPARE(e2e::zipNames(target + archives.first()), QStringList{upperFirst ? "eins.txt" : "zwei.txt"});
    QString name = archives.first();
    name.replace("~" + kept + "~", "~" + refused + "~");
    QVERIFY2(r.log.contains("ZIP1 \"" + path("d/" + refused) + "/\" -> Fehler beim Packen ! Das Archiv " +
                            target + name + " wurde in diesem Lauf schon für \"" + path("d/" + kept) +
                            "/\" gepackt und bleibt unverändert. (Auf dem Ziel ist das derselbe Name wie \"" +
                            archives.first() + "\": dort zählen Groß- und Kleinschreibung nicht.)"),
             qPrintable(r.log.join('\n')));
}

void TestRunSafety::confirmationOnlyOnStatusZero()
{
    // "nur ZIP" with a missing source: the archiver changes nothing (status 10), so nothing is confirmed.
    writeSettings({"ZipDir1=" + path("fehlt"), "Action=1", "TargetDir=" + path("ziel")});
    const Run r = runBackup();
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.log.filter(QStringLiteral(" OK.")).isEmpty(), qPrintable(r.log.join('\n')));
    QVERIFY(r.log.last().startsWith("ZIP1 \"" + path("fehlt/") + "\" Warnung: WinRAR Status 10"));
}

void TestRunSafety::noActionChosenWarns()
{
    QVERIFY(e2e::writeFile(path("quelle/a.txt"), "a"));
    writeSettings({"ZipDir1=" + path("quelle"), "Action=-5", "TargetDir=" + path("ziel")});
    const Run r = runBackup();
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.log,
             QStringList{"Keine Sicherungsart gewählt (nur Kopie, nur ZIP oder Kopie + ZIP): es wird nichts "
                         "gesichert."});
    QCOMPARE(QDir(path("ziel")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
}

void TestRunSafety::missingTargetsAreCreatedWithAWarning()
{
    QVERIFY(e2e::writeFile(path("quelle/a.txt"), "a"));
    const QString target = path("platte/fehlt/ziel/"), target2 = path("zweite/fehlt");
    writeSettings({"ZipDir1=" + path("quelle"), "Action=2", "Insert=1", "TargetDir=" + target,
                   "TargetDir2=" + target2});
    const Run r = runBackup();
    QVERIFY2(r.exitCode == 1, qPrintable(r.log.join('\n') + r.err));
    QCOMPARE(r.log.first(), "Zielverzeichnis 1 \"" + target + "\" existierte nicht und wurde angelegt.");
    QCOMPARE(r.log.mid(r.log.size() - 2),
             (QStringList{"Ziel Verzeichnis2 \"" + target2 + "\" existierte nicht und wurde angelegt.",
                          "Copy " + target + " -> " + target2 + " OK."}));
    QVERIFY(QFileInfo::exists(target + "quelle/a.txt"));
    QVERIFY(QFileInfo::exists(target2 + "/quelle/a.txt"));
    QCOMPARE(e2e::zipNames(target + archive(path("quelle/"), true).section('/', -1)), QStringList{"a.txt"});
    // a second run finds it and is clean
    const Run again = runBackup();
    QVERIFY2(again.exitCode == 0, qPrintable(again.log.join('\n') + again.err));
}

void TestRunSafety::targetsInsideTheSourceAreLeftOut_data()
{
    QTest::addColumn<bool>("perSubfolder");
    QTest::newRow("one archive") << false;
    QTest::newRow("one archive per subfolder") << true;
}

void TestRunSafety::targetsInsideTheSourceAreLeftOut()
{
    // Target 1 in the home folder, reached through a link; target 2 deeper inside it.
    QFETCH(bool, perSubfolder);
    QVERIFY(e2e::writeFile(path("home/brief.txt"), "Brief"));
    QVERIFY(e2e::writeFile(path("home/Fotos/bild.jpg"), "Bild"));
    QVERIFY(QDir().mkpath(path("home/Sicherung")));
    QVERIFY(QFile::link(path("home/Sicherung"), path("verweis")));
    const QString target1 = path("verweis/"), target2 = path("home/Fotos/Kopie");
    QVERIFY(QDir().mkpath(target2));
    writeSettings({"ZipDir1=" + path("home"), "Action=2", "Insert=1", "SubDirs=1",
                   QStringLiteral("ZipJeSubDir=%1").arg(perSubfolder), "TargetDir=" + target1,
                   "TargetDir2=" + target2});
    const QString line = "Verzeichnis 1 \"" + path("home/") + "\" enthält die Ziele \"" + target1 +
                         "\" und \"" + target2 + "\"; sie werden nicht mitgesichert.";

    for (int run = 1; run <= 2; ++run) {
        const Run r = runBackup();
        QVERIFY2(r.exitCode == 0, qPrintable(r.log.join('\n') + r.err));
        QCOMPARE(r.log.count(line), 1);
    }

    // The copy and the archives hold the user's files, not the backups of the run before.
    QStringList copied;
    QDirIterator it(path("home/Sicherung/home"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        copied << it.next().mid(path("home/Sicherung/home/").size());
    }
    copied.sort();
    QCOMPARE(copied, (QStringList{"Fotos/bild.jpg", "brief.txt"}));
    QStringList archived;
    for (const QString &zip : QDir(path("home/Sicherung")).entryList({"*.zip"})) {
        for (const QString &name : e2e::zipNames(path("home/Sicherung/") + zip)) {
            archived << zip.section('~', -2, -2) + ":" + name;
        }
    }
    archived.sort();
    const QString own = path("home").section('/', -1);
    const QStringList expected = perSubfolder ? QStringList{"Fotos:bild.jpg", own + ":brief.txt"}
                                              : QStringList{own + ":Fotos/bild.jpg", own + ":brief.txt"};
    QCOMPARE(archived, expected);
    // target 2 received target 1 as it is
    QString report;
    QVERIFY2(e2e::sameTree(path("home/Sicherung"), target2, &report), qPrintable(report));
}

// Backed up into itself, each run's copy and archives would be in the next run's backup, which would grow
// without end. Here the source is target 1, reached through a link; the other source is backed up.
void TestRunSafety::sourceThatIsATargetIsLeftOut()
{
    QVERIFY(e2e::writeFile(path("ziel/brief.txt"), "Brief"));
    QVERIFY(e2e::writeFile(path("quelle/a.txt"), "a"));
    QVERIFY(QFile::link(path("ziel"), path("verweis")));
    writeSettings({"ZipDir1=" + path("verweis/"), "ZipDir2=" + path("quelle"), "Action=2", "Insert=1",
                   "ZipJeSubDir=0", "TargetDir=" + path("ziel")});
    const QString line =
        "Verzeichnis 1 \"" + path("verweis/") + "\" ist selbst das Ziel \"" + path("ziel/") +
        "\" und wird nicht gesichert: seine Sicherung läge in ihm und wüchse mit jedem Lauf.";

    for (int run = 1; run <= 2; ++run) {
        const Run r = runBackup();
        QVERIFY2(r.exitCode == 1, qPrintable(r.log.join('\n') + r.err));
        QVERIFY2(r.log.contains(line), qPrintable(r.log.join('\n')));
    }

    const QString zip = archive(path("quelle/"), true).section('/', -1);
    QCOMPARE(QDir(path("ziel")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{"brief.txt", "quelle", zip}));
    QCOMPARE(e2e::zipNames(path("ziel/") + zip), QStringList{"a.txt"});
}

// Target 2 is the source's parent: the copy of target 1 would put the source's copy folder back onto the
// source, bringing back a file the user deleted there since the last run.
void TestRunSafety::target2NeverWritesIntoASource()
{
    QVERIFY(e2e::writeFile(path("home/Docs/brief.txt"), "Brief"));
    QVERIFY(e2e::writeFile(path("ziel/Docs/geloescht.txt"), "vom letzten Lauf"));
    writeSettings({"ZipDir1=" + path("home/Docs"), "Action=0", "TargetDir=" + path("ziel"),
                   "TargetDir2=" + path("home")});

    const Run r = runBackup();

    QVERIFY2(r.exitCode == 1, qPrintable(r.log.join('\n') + r.err));
    QCOMPARE(r.log.mid(r.log.indexOf("Add copy to additional directory started...") + 1),
             (QStringList{"Add copy -> Verzeichnis 1 \"" + path("home/Docs/") +
                              "\" liegt in Ziel Verzeichnis2 \"" + path("home") + "\": die Kopie von \"" +
                              path("ziel/Docs") + "\" schriebe in die Quelle.",
                          "Add copy -> Fehler beim kopieren in Ziel Verzeichnis2 !"}));
    QCOMPARE(QDir(path("home")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Docs"});
    QCOMPARE(QDir(path("home/Docs")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"brief.txt"});
}

void TestRunSafety::installPausingCopier()
{
    const QString copier = path(QStringLiteral("prog/robocopy"));
    QFile::remove(copier);
    QVERIFY(QFile::copy(QStringLiteral(ROBOCOPY_PAUSED), copier));
    QVERIFY(QFile::setPermissions(copier, QFileInfo(QStringLiteral(ROBOCOPY_PAUSED)).permissions()));
}

void TestRunSafety::startBackup(QProcess &process, const QString &settings, const QStringList &env)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &entry : env) {
        environment.insert(entry.section('=', 0, 0), entry.section('=', 1));
    }
    process.setProcessEnvironment(environment);
    process.start(path("prog/sicherung"), {"--run", "--settings", settings});
    QVERIFY(process.waitForStarted());
}

QStringList TestRunSafety::temporaryFiles(const QString &root)
{
    QStringList found;
    QDirIterator it(root, {".robocopy-*", ".~sicherung-*"}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << it.next();
    }
    return found;
}

void TestRunSafety::lockAndCompanionProgramsFollowTheRun()
{
    installPausingCopier();
    QVERIFY(e2e::writeFile(path("quelle/a.txt"), "a"));
    QVERIFY(e2e::writeFile(path("ziel/quelle/a.txt"), "alt")); // replaced under a temporary name
    QVERIFY(QDir().mkpath(path("lauf")));
    writeSettings({"ZipDir1=" + path("quelle"), "Action=0", "TargetDir=" + path("ziel")});
    QVERIFY(QFile::link(path("profil.ini"), path("verweis.ini")));
    const QString runtime = "XDG_RUNTIME_DIR=" + path("lauf");

    // The first run pauses for certain inside its copy: robocopy has written its first temporary file.
    QProcess first;
    startBackup(first, path("profil.ini"), {runtime, "SICHERUNG_PAUSE_MARKER=" + path("pausiert")});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path("pausiert")), 60000);
    const pid_t copier = processprobe::readPids(path("pausiert")).value(0);
    QCOMPARE(temporaryFiles(path("ziel")).size(), 1);

    // Its lock lies in the runtime folder, none beside the settings file; the same file by another name is
    // refused, naming the run that holds it.
    QCOMPARE(QDir(path("lauf/sicherung")).entryList(QDir::Files).size(), 1);
    QCOMPARE(QDir(m_dir->path()).entryList({"*.lock"}, QDir::Files | QDir::Hidden), QStringList());
    const e2e::ProcessResult second =
        run(path("prog/sicherung"), {"--run", "--settings", path("verweis.ini")}, {runtime});
    QCOMPARE(second.exitCode, 2);
    QVERIFY2(
        second.err.contains(QStringLiteral("läuft bereits (Prozess %1)").arg(first.processId()).toUtf8()),
        second.err);

    // Killed, the run takes its companion programs with it; robocopy removes its temporary file first.
    QCOMPARE(::kill(static_cast<pid_t>(first.processId()), SIGKILL), 0);
    QVERIFY(first.waitForFinished(20000));
    QTRY_VERIFY_WITH_TIMEOUT(!processprobe::alive(copier), 20000);
    QCOMPARE(temporaryFiles(path("ziel")), QStringList());

    // The next run goes ahead, and leaves no lock file behind.
    const Run third = runBackup({runtime});
    QVERIFY2(third.exitCode == 0, qPrintable(third.log.join('\n') + third.err));
    QVERIFY(QFileInfo::exists(path("ziel/quelle/a.txt")));
    QCOMPARE(QDir(path("lauf/sicherung")).entryList(QDir::Files), QStringList());
}

void TestRunSafety::noLockNoRun()
{
    QVERIFY(e2e::writeFile(path("quelle/a.txt"), "a"));
    writeSettings({"ZipDir1=" + path("quelle"), "Action=0", "TargetDir=" + path("ziel")});
    // Without a runtime folder the lock lies beside the settings file while the run works, and goes with it.
    const Run plain = runBackup({"XDG_RUNTIME_DIR"});
    QVERIFY2(plain.exitCode == 0, qPrintable(plain.log.join('\n') + plain.err));
    QCOMPARE(QDir(m_dir->path()).entryList({"*.lock"}, QDir::Files | QDir::Hidden), QStringList());
    // A lock that cannot be made (a file where its folder belongs) keeps the run from starting at all.
    QVERIFY(e2e::writeFile(path("lauf/sicherung"), "kein Ordner"));
    QVERIFY(QFile::remove(path("ziel/quelle/a.txt")));
    const Run refused = runBackup({"XDG_RUNTIME_DIR=" + path("lauf")});
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.contains("kann nicht angelegt werden") &&
                 refused.err.contains("Ohne Sperre wird keine Sicherung gestartet."),
             refused.err);
    QCOMPARE(refused.log, QStringList());
    QVERIFY(!QFileInfo::exists(path("ziel/quelle/a.txt")));
}

void TestRunSafety::leftoversOfKilledCopiesAreRemovedByTheNextRun()
{
    installPausingCopier();
    QVERIFY(e2e::writeFile(path("quelle/a.txt"), "a"));
    QVERIFY(e2e::writeFile(path("ziel/quelle/a.txt"), "alt")); // replaced under a temporary name
    writeSettings({"ZipDir1=" + path("quelle"), "Action=0", "TargetDir=" + path("ziel"),
                   "TargetDir2=" + path("ziel2")});
    // robocopy killed outright (no chance to clean up) during the copy into target 1
    QProcess first;
    startBackup(first, path("profil.ini"), {"SICHERUNG_PAUSE_MARKER=" + path("pausiert")});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path("pausiert")), 60000);
    QCOMPARE(::kill(processprobe::readPids(path("pausiert")).value(0), SIGKILL), 0);
    QVERIFY(first.waitForFinished(60000));
    QCOMPARE(first.exitCode(), 1); // the copy failed, the run went on to its end
    const QStringList leftByCopier = temporaryFiles(path("ziel"));
    QCOMPARE(leftByCopier.size(), 1);
    QCOMPARE(temporaryFiles(path("ziel2")), QStringList()); // never copied on
    // what a killed run leaves in target 2, and files of the user's that only look alike
    const QString leftByRun =
        path("ziel2/quelle/.~sicherung-") + QString::number(processprobe::endedProcessId()) + "-0";
    QVERIFY(e2e::writeFile(leftByRun, "halb"));
    QVERIFY(e2e::writeFile(path("ziel2/.~sicherung-Notizen"), "eigene"));
    QVERIFY(e2e::writeFile(path("ziel/quelle/.robocopy-alt.tmp"), "eigene"));

    const Run next = runBackup();

    QVERIFY2(next.exitCode == 0, qPrintable(next.log.join('\n') + next.err));
    QCOMPARE(next.log.mid(0, 2),
             (QStringList{"Rest einer abgebrochenen Sicherung entfernt: " + leftByCopier.first(),
                          "Rest einer abgebrochenen Sicherung entfernt: " + leftByRun}));
    QCOMPARE(temporaryFiles(path("ziel")), QStringList{path("ziel/quelle/.robocopy-alt.tmp")});
    QVERIFY(!QFileInfo::exists(leftByRun));
    QVERIFY(QFileInfo::exists(path("ziel2/.~sicherung-Notizen")));
    QVERIFY(QFileInfo::exists(path("ziel2/quelle/a.txt")));
}

QTEST_GUILESS_MAIN(TestRunSafety)
#include "tst_run_safety.moc"
