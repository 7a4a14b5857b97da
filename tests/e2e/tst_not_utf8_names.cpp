// Names that are not UTF-8 (Latin-1 bytes from an older system, a lone 0xff) at every level, through the
// headless run and through the window, with the real companion programs: the copies are byte for byte, the
// archives have the names' own bytes and their entries the files' own bytes (read by zipfile and unzip -t),
// the run log and Copylog.txt show the bytes escaped and stay valid UTF-8, and the window writes such a
// setting back as it read it.
#include "MyTools/LinuxServices.h"
#include "MyTools/PathBytes.h"
#include "app/ConsoleWindowOutput.h"
#include "app/TForm2.h"
#include "common/BytePaths.h"
#include "common/FakeRegistry.h"
#include "common/FakeShutdown.h"
#include "common/RecordingMessageBoxes.h"
#include "common/TestFolders.h"

#include <QDate>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

using Bytes = QList<QByteArray>;

const QDateTime longAgo = QDateTime::currentDateTime().addDays(-30);

} // namespace

class TestNotUtf8Run : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { bytepaths::removeTree(m_root); }
    void headlessRun_data();
    void headlessRun();
    void windowRun_data() { headlessRun_data(); }
    void windowRun();

private:
    // rel below the temporary root, "@" in it replaced by the root.
    QByteArray at(const QByteArray &rel) const
    {
        return QByteArray(rel).replace('@', m_root).prepend(rel.startsWith('@') ? "" : m_root + '/');
    }
    void makeTree();
    void copyProgram(const char *name);
    void checkResult(const QStringList &log);

    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_root;
};

void TestNotUtf8Run::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = m_dir->path().toUtf8();
}

void TestNotUtf8Run::headlessRun_data()
{
    QTest::addColumn<Bytes>("files");         // each holds "Inhalt " + its path below the root
    QTest::addColumn<Bytes>("folders");       // made before the run
    QTest::addColumn<QByteArray>("settings"); // the lines of section [Zip]
    QTest::addColumn<QByteArray>("settingsFile");
    QTest::addColumn<QByteArray>("prog");   // the program folder
    QTest::addColumn<Bytes>("copies");      // "a|b": the trees a and b are equal
    QTest::addColumn<Bytes>("archives");    // "path|entry,entry": "%" the root as in a name, "#" the date
    QTest::addColumn<Bytes>("gone");        // pruned
    QTest::addColumn<QStringList>("lines"); // in the run log and Copylog.txt, "@" the root

    const QByteArray plain = "Action=2\nInsert=0\nSubDirs=1\nTargetDir=@/ziel1\n";
    QTest::newRow("first-level folder, one archive each")
        << Bytes{"src/Docs/oben.txt", "src/Docs/K\xe4se/k\xe4se.txt", "src/Docs/K\xe4se/tief/t.txt"}
        << Bytes{"ziel1"} << "ZipDir1=@/src/Docs\nZipJeSubDir=1\n" + plain << QByteArray("profil.ini")
        << QByteArray("prog") << Bytes{"src/Docs|ziel1/Docs"}
        << Bytes{"ziel1/%~src~Docs~Backup#.zip|oben.txt",
                 "ziel1/%~src~Docs~K\xe4se~Backup#.zip|k\xe4se.txt,tief/t.txt"}
        << Bytes{} << QStringList{QStringLiteral("ZIP1 \"@/src/Docs/K\\xe4se/\" OK.")};
    QTest::newRow("deeper folders and files")
        << Bytes{"src/Docs/a/B\xe4r/c\xfc.txt", "src/Docs/\xff.txt"} << Bytes{"ziel1"}
        << "ZipDir1=@/src/Docs\nZipJeSubDir=0\n" + plain << QByteArray("profil.ini") << QByteArray("prog")
        << Bytes{"src/Docs|ziel1/Docs"} << Bytes{"ziel1/%~src~Docs~Backup#.zip|\xff.txt,a/B\xe4r/c\xfc.txt"}
        << Bytes{} << QStringList{QStringLiteral("ZIP1 \"@/src/Docs/\" OK.")};
    QTest::newRow("source folder") << Bytes{"src/K\xe4se/x.txt", "src/K\xe4se/Unter/y.txt"} << Bytes{"ziel1"}
                                   << "ZipDir1=@/src/K\xe4se\nZipJeSubDir=1\n" + plain
                                   << QByteArray("profil.ini") << QByteArray("prog")
                                   << Bytes{"src/K\xe4se|ziel1/K\xe4se"}
                                   << Bytes{"ziel1/%~src~K\xe4se~Backup#.zip|x.txt",
                                            "ziel1/%~src~K\xe4se~Unter~Backup#.zip|y.txt"}
                                   << Bytes{}
                                   << QStringList{QStringLiteral("Copy1 \"@/src/K\\xe4se/\" OK."),
                                                  QStringLiteral("ZIP1 \"@/src/K\\xe4se/Unter/\" OK.")};
    // Target 2 lies below a folder whose name is not UTF-8. Pruning finds the old archive.
    QTest::newRow("targets") << Bytes{"src/Docs/x.txt"} << Bytes{"Ziel\xe4/Alt\xe9", "Netz\xff/zwei"}
                             << QByteArray(
                                    "ZipDir1=@/src/Docs\nZipJeSubDir=0\nAction=2\nInsert=0\nDelOlderZip=5\n"
                                    "TargetDir=@/Ziel\xe4\nTargetDir2=@/Netz\xff/zwei\n")
                             << QByteArray("profil.ini") << QByteArray("prog")
                             << Bytes{"src/Docs|Ziel\xe4/Docs", "Ziel\xe4|Netz\xff/zwei"}
                             << Bytes{"Ziel\xe4/%~src~Docs~Backup#.zip|x.txt"}
                             << Bytes{"Ziel\xe4/Alt\xe9/alt.zip"}
                             << QStringList{QStringLiteral("Copy @/Ziel\\xe4/ -> @/Netz\\xff/zwei OK.")};
    // The settings file's own path, the program folder (its companion programs and Copylog.txt) and the name
    // text of the archives.
    QTest::newRow("settings file, program folder, name text")
        << Bytes{"src/Docs/x.txt"} << Bytes{"ziel1"}
        << QByteArray("ZipDir1=@/src/Docs\nZipJeSubDir=0\nZipName=Sich\xe4rung\n") + plain
        << QByteArray("Einstellungen \xe4/Profil\xe4.ini") << QByteArray("Pr\xf6gramm")
        << Bytes{"src/Docs|ziel1/Docs"} << Bytes{"ziel1/%~src~Docs~Sich\xe4rung#.zip|x.txt"} << Bytes{}
        << QStringList{QStringLiteral("Copy1 \"@/src/Docs/\" OK."),
                       QStringLiteral("ZIP1 \"@/src/Docs/\" OK.")};
}

void TestNotUtf8Run::makeTree()
{
    QFETCH(Bytes, files);
    QFETCH(Bytes, folders);
    QFETCH(Bytes, gone);
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, settingsFile);
    for (const QByteArray &file : files) {
        QVERIFY(bytepaths::writeFile(at(file), "Inhalt " + file));
    }
    for (const QByteArray &folder : folders) {
        QVERIFY(bytepaths::makePath(at(folder)));
    }
    for (const QByteArray &file : gone) {
        QVERIFY(bytepaths::writeFile(at(file), "alt", longAgo));
    }
    QVERIFY(bytepaths::writeFile(at(settingsFile), "[Zip]\nChkReg=1\n" + settings.replace('@', m_root)));
}

void TestNotUtf8Run::copyProgram(const char *name)
{
    QFETCH(QByteArray, prog);
    const QByteArray content = bytepaths::readFile(QByteArray(SICHERUNG_BIN_DIR "/") + name);
    QVERIFY(content != "<missing>");
    QVERIFY(bytepaths::writeFile(at(prog) + '/' + name, content, {}, 0755));
}

void TestNotUtf8Run::checkResult(const QStringList &log)
{
    QFETCH(Bytes, files);
    QFETCH(QByteArray, prog);
    QFETCH(Bytes, copies);
    QFETCH(Bytes, archives);
    QFETCH(Bytes, gone);
    QFETCH(QStringList, lines);

    const QByteArray copylog = bytepaths::readFile(at(prog) + "/Copylog.txt");
    QVERIFY2(bytepaths::isValidUtf8(copylog), copylog);
    QCOMPARE(QString::fromUtf8(copylog).split(u'\n', Qt::SkipEmptyParts), log);
    const QString root = shownText(pathFromBytes(m_root));
    for (QString line : lines) {
        QVERIFY2(log.contains(line.replace(u'@', root)), qPrintable(line + "\n" + log.join(u'\n')));
    }
    for (const QString &line : log) {
        QVERIFY2(!line.contains(QStringLiteral("Fehler")) && !line.contains(QStringLiteral("Warnung")) &&
                     !line.contains(QChar::ReplacementCharacter),
                 qPrintable(line));
    }

    for (const QByteArray &copy : copies) {
        const QList<QByteArray> trees = copy.split('|');
        const QByteArray difference = bytepaths::treeDifference(at(trees[0]), at(trees[1]));
        QVERIFY2(difference.isEmpty(), difference);
    }
    QByteArray tildeRoot = m_root.mid(1);
    tildeRoot.replace('/', '~');
    const QByteArray dt = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toLatin1();
    for (const QByteArray &archiveLine : archives) {
        const QList<QByteArray> parts = archiveLine.split('|');
        const QByteArray archive = at(QByteArray(parts[0]).replace('%', tildeRoot).replace('#', dt));
        const bytepaths::Run test = bytepaths::run({"unzip", "-t", archive});
        QVERIFY2(test.exitCode == 0 && test.out.contains("No errors detected"),
                 archive + test.out + test.err);
        QByteArray error;
        Bytes names;
        for (const bytepaths::ZipEntry &entry : bytepaths::zipEntries(archive, &error)) {
            if (entry.name.endsWith('/')) {
                continue; // a folder entry is optional where the folder has files
            }
            names << entry.name;
            // Never claimed as UTF-8 unless it is; the content is that of the file of that name.
            QVERIFY2(!entry.utf8Flag || bytepaths::isValidUtf8(entry.name), entry.name);
            QVERIFY2(std::any_of(files.begin(), files.end(),
                                 [&](const QByteArray &file) {
                                     return file.endsWith('/' + entry.name) && entry.data == "Inhalt " + file;
                                 }),
                     entry.name);
        }
        QVERIFY2(error.isEmpty(), error);
        Bytes expected = parts[1].split(',');
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(names, expected);
    }
    for (const QByteArray &file : gone) {
        QVERIFY2(!bytepaths::exists(at(file)), at(file));
    }
}

void TestNotUtf8Run::headlessRun()
{
    QFETCH(QByteArray, settingsFile);
    QFETCH(QByteArray, prog);
    makeTree();
    // Cmd.exe and WinRar.exe: written by the program from its own copies into its folder.
    copyProgram("sicherung");
    copyProgram("robocopy");

    const bytepaths::Run r =
        bytepaths::run({at(prog) + "/sicherung", "--run", "--settings", at(settingsFile)});
    QVERIFY2(r.exitCode == 0, r.out + r.err);
    QVERIFY2(bytepaths::isValidUtf8(r.out), r.out);
    checkResult(QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts));
}

void TestNotUtf8Run::windowRun()
{
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, settingsFile);
    QFETCH(QByteArray, prog);
    makeTree();
    for (const char *name : {"Cmd.exe", "WinRar.exe", "robocopy"}) {
        copyProgram(name);
    }
    const QString progdir = pathFromBytes(at(prog) + '/');
    ConsoleWindowOutput consoleWindows;
    FakeShutdown shutdown;
    LinuxServicesOptions options;
    options.programDir = progdir;
    options.programOutput = &consoleWindows;
    options.lockFile = m_dir->filePath(QStringLiteral("sicherung.lock"));
    options.shutdown = &shutdown;
    LinuxServices services(options);
    FakeRegistry registry;
    registry.stored = FakeRegistry::dword(1);
    RecordingMessageBoxes messages;
    Form2Environment env;
    env.folders = testfolders::portable(progdir);
    env.settingsFile = pathFromBytes(at(settingsFile));
    env.services = services.services();
    env.registry = &registry;
    env.messages = &messages;
    {
        TForm2 form(env);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(form.Start_Button, Qt::LeftButton);
        checkResult(form.logLines());
        QCOMPARE(messages.messages, QStringList());
        QCOMPARE(messages.errors, QStringList());
        form.close();
    }
    // Written back as read: every setting keeps its bytes (a folder field may have gained its "/").
    const QByteArray written = bytepaths::readFile(at(settingsFile));
    for (const QByteArray &line : settings.replace('@', m_root).split('\n')) {
        if (!bytepaths::isValidUtf8(line)) {
            QVERIFY2(written.contains(line), written);
        }
    }
    QVERIFY2(!written.contains("\xef\xbf\xbd") && !written.contains('?'), written);
}

QTEST_MAIN(TestNotUtf8Run)
#include "tst_not_utf8_names.moc"
