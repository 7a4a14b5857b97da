// The program directory and the settings file name derived from the executable's path.
#include "settings/ProgramDirectory.h"

#include <QFileInfo>
#include <QTest>

// Checks the program folder and settings file name derived from an executable path, and the path
// of the running test binary.
class TestProgramDirectory : public QObject {
    Q_OBJECT

private slots:
    void paths_data();
    void paths();
    void runningExecutable();
};

// The program folder is the text up to the last slash; the settings name replaces what follows the
// file name's last dot with "ini", or appends ".ini" when the name has no dot, a dot in a folder
// not counting.
void TestProgramDirectory::paths_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("progdir");
    QTest::addColumn<QString>("ini");

    QTest::newRow("installed") << "/usr/bin/sicherung"
                               << "/usr/bin/"
                               << "/usr/bin/sicherung.ini";
    QTest::newRow("root") << "/sicherung"
                          << "/"
                          << "/sicherung.ini";
    QTest::newRow("extension") << "/opt/s/Sicherung.exe"
                               << "/opt/s/"
                               << "/opt/s/Sicherung.ini";
    QTest::newRow("last dot") << "/opt/s/sich.v2.bin"
                              << "/opt/s/"
                              << "/opt/s/sich.v2.ini";
    QTest::newRow("dot in folder only") << "/opt/s.d/sicherung"
                                        << "/opt/s.d/"
                                        << "/opt/s.d/sicherung.ini";
    // Only the slashes just before the file name collapse to one; the earlier doubled slash stays
    // as written.
    QTest::newRow("doubled slash") << "/opt//s//sicherung"
                                   << "/opt//s/"
                                   << "/opt//s//sicherung.ini";
    QTest::newRow("blank") << "/home/a b/sicherung"
                           << "/home/a b/"
                           << "/home/a b/sicherung.ini";
    // A bare name gets "./" as its folder, while its settings file stays a bare relative name.
    QTest::newRow("bare name") << "sicherung"
                               << "./"
                               << "sicherung.ini";
}

void TestProgramDirectory::paths()
{
    QFETCH(QString, exe);
    QFETCH(QString, progdir);
    QFETCH(QString, ini);
    QCOMPARE(programDirectory(exe), progdir);
    QCOMPARE(settingsFileFor(exe), ini);
}

void TestProgramDirectory::runningExecutable()
{
    const QString exe = runningExecutablePath();
    QVERIFY(QFileInfo(exe).isAbsolute());
    // The binary's own file name is expected, so this passes only when run as the built test
    // executable.
    QCOMPARE(QFileInfo(exe).fileName(), QStringLiteral("tst_ProgramDirectory"));
}

QTEST_GUILESS_MAIN(TestProgramDirectory)
#include "tst_ProgramDirectory.moc"
