// sicherung --run on awkward but real setups, end to end: each run must either back everything up or say in
// its log and exit status what it left out. The real program, its companion programs and real trees in a
// temporary folder; archives read back by Python's zipfile.
#include "E2eSupport.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using e2e::run;

class TestRunSafety : public QObject {
    Q_OBJECT

private slots:
    void init();
    void oneArchiveNameForTwoFolders_data();
    void oneArchiveNameForTwoFolders();
    void confirmationOnlyOnStatusZero();
    void noActionChosenWarns();
    void missingTarget1IsCreatedWithAWarning();
    void targetsInsideTheSourceAreLeftOut_data();
    void targetsInsideTheSourceAreLeftOut();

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
                            "/\" geschrieben und bleibt "
                            "unverändert."),
             qPrintable(r.log.join('\n')));
    QString report;
    QCOMPARE(e2e::zipNames(shared, &report), QStringList{"eins.txt"});
    QVERIFY2(r.err.isEmpty(), r.err); // no message box: the run went on to its end
    QVERIFY(QFileInfo::exists(path("prog/Copylog.txt")));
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

void TestRunSafety::missingTarget1IsCreatedWithAWarning()
{
    QVERIFY(e2e::writeFile(path("quelle/a.txt"), "a"));
    const QString target = path("platte/fehlt/ziel/");
    writeSettings({"ZipDir1=" + path("quelle"), "Action=2", "Insert=1", "TargetDir=" + target});
    const Run r = runBackup();
    QVERIFY2(r.exitCode == 1, qPrintable(r.log.join('\n') + r.err));
    QCOMPARE(r.log.first(), "Zielverzeichnis 1 \"" + target + "\" existierte nicht und wurde angelegt.");
    QVERIFY(QFileInfo::exists(target + "quelle/a.txt"));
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

QTEST_GUILESS_MAIN(TestRunSafety)
#include "tst_run_safety.moc"
