// Where a portable and an installed copy keep their files, and what counts as a writable program folder.
#include "common/TestFiles.h"
#include "settings/OwnFolders.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

// Data-driven tests of decideOwnFolders, systemFolderFacts and makeUserFolders; each _data slot
// fills the table its namesake reads through QFETCH and QTEST.
class TestOwnFolders : public QObject {
    Q_OBJECT

private slots:
    void decision_data();
    void decision();
    void programFolderWritable_data();
    void programFolderWritable();
    void environment();
    void userFoldersArePrivate();
};

// The first four columns feed the path and FolderFacts, the rest are expected OwnFolders fields.
// Across the rows a copy is portable only when its folder is writable and is not a system program
// folder: then files, settings and default target sit beside the executable; otherwise files go to
// the state folder, settings under the config home and the default target is empty. The state
// folder lies under the state home in every row.
void TestOwnFolders::decision_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("stateHome");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("files");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("target");

    // Portable: the settings file is the executable's name plus ".ini", while the state folder
    // still sits under the home folder's .local/state.
    QTest::newRow("portable") << "/home/anna/sicherung/sicherung" << true << ""
                              << "" << false << "/home/anna/sicherung/"
                              << "/home/anna/sicherung/sicherung.ini"
                              << "/home/anna/.local/state/sicherung/"
                              << "/home/anna/sicherung/";
    QTest::newRow("installed") << "/opt/s/bin/sicherung" << false << ""
                               << "" << true << "/home/anna/.local/state/sicherung/"
                               << "/home/anna/.config/sicherung/sicherung.ini"
                               << "/home/anna/.local/state/sicherung/"
                               << "";
    // The state home is given without a trailing slash yet the result has one, so a separator is
    // inserted.
    QTest::newRow("installed, XDG folders set") << "/opt/s/bin/sicherung" << false << "/cfg/"
                                                << "/st" << true << "/st/sicherung/"
                                                << "/cfg/sicherung/sicherung.ini"
                                                << "/st/sicherung/"
                                                << "";
    // Values that are not absolute count as unset, so the home-based defaults apply.
    QTest::newRow("relative XDG folders are ignored") << "/opt/s/bin/sicherung" << false << "cfg"
                                                      << "st" << true << "/home/anna/.local/state/sicherung/"
                                                      << "/home/anna/.config/sicherung/sicherung.ini"
                                                      << "/home/anna/.local/state/sicherung/"
                                                      << "";
    // The superuser may write into the system's program folders; they still belong to the package.
    QTest::newRow("/usr/bin, writable") << "/usr/bin/sicherung" << true << ""
                                        << "" << true << "/home/anna/.local/state/sicherung/"
                                        << "/home/anna/.config/sicherung/sicherung.ini"
                                        << "/home/anna/.local/state/sicherung/"
                                        << "";
    QTest::newRow("/usr/local/bin, writable") << "/usr/local/bin/sicherung" << true << ""
                                              << "" << true << "/home/anna/.local/state/sicherung/"
                                              << "/home/anna/.config/sicherung/sicherung.ini"
                                              << "/home/anna/.local/state/sicherung/"
                                              << "";
    // Writable and below /usr, yet portable: the check matches the system bin folders themselves,
    // not a /usr prefix.
    QTest::newRow("a build below /usr is no system folder") << "/usr/src/s/build/bin/sicherung" << true << ""
                                                            << "" << false << "/usr/src/s/build/bin/"
                                                            << "/usr/src/s/build/bin/sicherung.ini"
                                                            << "/home/anna/.local/state/sicherung/"
                                                            << "/usr/src/s/build/bin/";
}

// FolderFacts is filled in declaration order: writable flag, home, config home, state home; the
// home is the same for every row.
void TestOwnFolders::decision()
{
    QFETCH(QString, exe);
    QFETCH(bool, writable);
    QFETCH(QString, configHome);
    QFETCH(QString, stateHome);
    const OwnFolders folders =
        decideOwnFolders(exe, FolderFacts{writable, QStringLiteral("/home/anna"), configHome, stateHome});
    QTEST(folders.installed, "installed");
    // Every row expects the same rule, the path up to and including its last slash, e.g.
    // "/opt/s/bin/x" gives "/opt/s/bin/".
    QCOMPARE(folders.programs, exe.left(exe.lastIndexOf(u'/') + 1));
    QTEST(folders.files, "files");
    QTEST(folders.settingsFile, "settings");
    QTEST(folders.state, "state");
    QTEST(folders.defaultTarget, "target");
}

// Names are relative to the temporary folder the test builds; the empty name means that folder
// itself.
void TestOwnFolders::programFolderWritable_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("writable");
    QTest::newRow("own folder") << "" << true;
    QTest::newRow("missing folder") << "fehlt" << false;
    QTest::newRow("a file, not a folder") << "datei" << false;
    if (::geteuid() != 0) // the superuser passes every permission check
        QTest::newRow("read-only folder") << "nurlesen" << false;
}

void TestOwnFolders::programFolderWritable()
{
    QFETCH(QString, folder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    testfiles::put(dir.filePath(QStringLiteral("datei")), "x");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("nurlesen")));
    QVERIFY(
        QFile::setPermissions(dir.filePath(QStringLiteral("nurlesen")), QFile::ReadOwner | QFile::ExeOwner));
    // Hidden entries are listed too, so any file left over from finding out would show in the
    // comparison below.
    const QStringList before =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QTEST(systemFolderFacts(dir.filePath(folder)).programFolderWritable, "writable");
    // Finding out leaves nothing behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    // The read-only folder must stay empty as well, even for the superuser, who passes its
    // permission check.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("nurlesen")))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

// An unset XDG_STATE_HOME gives an empty value; the changed variables stay in force for the rest
// of this test process.
void TestOwnFolders::environment()
{
    qputenv("HOME", "/home/bert");
    qputenv("XDG_CONFIG_HOME", "/etc/bert");
    qunsetenv("XDG_STATE_HOME");
    FolderFacts facts = systemFolderFacts(QStringLiteral("/"));
    QCOMPARE(facts.home, QStringLiteral("/home/bert"));
    QCOMPARE(facts.configHome, QStringLiteral("/etc/bert"));
    QCOMPARE(facts.stateHome, QString());
    // Without HOME the password database tells the home folder.
    qunsetenv("HOME");
    facts = systemFolderFacts(QStringLiteral("/"));
    // The password database's answer differs per machine, so only its being absolute is checked.
    QVERIFY2(facts.home.startsWith(u'/'), qPrintable(facts.home));
}

void TestOwnFolders::userFoldersArePrivate()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString home = dir.path();
    // The home is the temporary folder, so every folder an installed copy needs lands inside it.
    const OwnFolders installed = decideOwnFolders(QStringLiteral("/opt/s/bin/sicherung"),
                                                  FolderFacts{false, home, QString(), QString()});
    QVERIFY(makeUserFolders(installed));
    // Every level made gets mode 0700, the intermediate .config, .local and .local/state as well
    // as the program's own folders.
    for (const char *folder :
         {".config", ".config/sicherung", ".local", ".local/state", ".local/state/sicherung"})
        QCOMPARE(testfiles::modeOf(home + u'/' + QLatin1String(folder)), 0700u);
    QVERIFY(makeUserFolders(installed)); // again: they exist

    // A portable copy makes nothing; a file in the way is a failure that names the folder.
    QVERIFY(makeUserFolders(decideOwnFolders(home + QStringLiteral("/p/sicherung"),
                                             FolderFacts{true, home + QStringLiteral("/p"), {}, {}})));
    // The portable copy's home was never made, so not even a state folder under it is created.
    QVERIFY(!QFileInfo::exists(home + QStringLiteral("/p")));
    testfiles::put(home + QStringLiteral("/blockiert"), "x");
    const Result<> blocked =
        makeUserFolders(decideOwnFolders(QStringLiteral("/opt/s/bin/sicherung"),
                                         FolderFacts{false, home + QStringLiteral("/blockiert"), {}, {}}));
    QVERIFY(!blocked);
    // The reason quotes the full state folder path with its trailing slash.
    QVERIFY2(blocked.reason().contains(home + QStringLiteral("/blockiert/.local/state/sicherung/")),
             qPrintable(blocked.reason()));
}

QTEST_GUILESS_MAIN(TestOwnFolders)
#include "tst_OwnFolders.moc"
