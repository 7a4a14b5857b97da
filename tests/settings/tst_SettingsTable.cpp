// The 21 keys read and written through the table, with the rules for out-of-range and malformed values.
#include "settings/IniFile.h"
#include "settings/PathRules.h"
#include "settings/SettingsTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The program folder handed to reading; it becomes TargetDir's default.
const QString progdir = QStringLiteral("/opt/sicherung/");

// The value of one key as text, whatever its kind, for table rows.
QString shown(const SettingKey &key, const SettingValue &v)
{
    // Text for string keys, otherwise the number in decimal, so booleans show as 0 or 1.
    return key.kind == SettingKind::String ? v.text : QString::number(v.number);
}

// Linear search of the table by key name; a row naming no key ends the whole test run through
// qFatal.
const SettingKey &keyNamed(const QString &name)
{
    for (const SettingKey &key : settingsTable()) {
        if (name == QLatin1String(key.name))
            return key;
    }
    qFatal("no such key");
}

} // namespace

// Tests the settings table: key order, defaults, the reading rules for bad values, a
// write-and-read round trip and the path rewriting applied for a run.
class TestSettingsTable : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so every row starts with a fresh folder
    // and an ini path that does not exist yet.
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        m_file = m_tmp->filePath(QStringLiteral("sicherung.ini"));
    }

    void fileOrder();
    void noFileGivesDefaults();
    void storedValues_data();
    void storedValues();
    void writeThenRead();
    void headlessValuesAreNormalised();
    void homeFolderForTheRun_data();
    void homeFolderForTheRun();
    void folderSeparatorForTheRun_data();
    void folderSeparatorForTheRun();

private:
    // Writes raw bytes to the ini path; the file is closed on return, before an IniFile opens it.
    void store(const QByteArray &data)
    {
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_file;
};

// Table order is also the order the keys are written in, as writeThenRead checks.
void TestSettingsTable::fileOrder()
{
    QStringList names;
    for (const SettingKey &key : settingsTable())
        names << QLatin1String(key.name);
    QCOMPARE(names.join(u' '),
             QStringLiteral("Top Left ChkReg ZipDir1 ZipDir2 ZipDir3 ZipDir4 ZipName Action Insert "
                            "DelOlderZip SubDirs NotOlder NotExistDel ZipJeSubDir TargetDir "
                            "TargetDir2 AutoRun AutoFin AutoHide AutoShutDown"));
}

// Without a file every key has its default; TargetDir's default is the program folder passed in.
void TestSettingsTable::noFileGivesDefaults()
{
    IniFile ini(m_file);
    const SettingValues v = readSettings(ini, progdir);
    QStringList shownValues;
    for (const SettingKey &key : settingsTable())
        shownValues << QLatin1String(key.name) + u'=' + shown(key, v[settingIndex(key.id)]);
    QCOMPARE(shownValues,
             (QStringList{"Top=200",       "Left=300",      "ChkReg=0",      "ZipDir1=",
                          "ZipDir2=",      "ZipDir3=",      "ZipDir4=",      "ZipName=Backup",
                          "Action=0",      "Insert=1",      "DelOlderZip=0", "SubDirs=1",
                          "NotOlder=0",    "NotExistDel=0", "ZipJeSubDir=1", "TargetDir=" + progdir,
                          "TargetDir2=",   "AutoRun=0",     "AutoFin=0",     "AutoHide=0",
                          "AutoShutDown=0"}));
}

// Reading rules: Action is clamped to -1..2 and DelOlderZip has 0 as its floor; "0x1" and "$1"
// parse as hex; text that does not parse keeps the default, so Top=abc gives 200 and SubDirs=yes
// its default 1; a boolean 2 reads as 1; a missing TargetDir gets the program folder but an empty
// one stays empty; strings are cut to 2047 characters.
void TestSettingsTable::storedValues_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Action 7") << QByteArray("Action=7") << "Action"
                              << "2";
    QTest::newRow("Action -5") << QByteArray("Action=-5") << "Action"
                               << "-1";
    QTest::newRow("Action -1") << QByteArray("Action=-1") << "Action"
                               << "-1";
    QTest::newRow("Action 0x1") << QByteArray("Action=0x1") << "Action"
                                << "1";
    QTest::newRow("DelOlderZip -3") << QByteArray("DelOlderZip=-3") << "DelOlderZip"
                                    << "0";
    QTest::newRow("DelOlderZip 30") << QByteArray("DelOlderZip=30") << "DelOlderZip"
                                    << "30";
    QTest::newRow("Top abc") << QByteArray("Top=abc") << "Top"
                             << "200";
    QTest::newRow("Top negative") << QByteArray("Top=-20") << "Top"
                                  << "-20";
    QTest::newRow("SubDirs yes") << QByteArray("SubDirs=yes") << "SubDirs"
                                 << "1";
    QTest::newRow("SubDirs 2") << QByteArray("SubDirs=2") << "SubDirs"
                               << "1";
    QTest::newRow("SubDirs 0") << QByteArray("SubDirs=0") << "SubDirs"
                               << "0";
    QTest::newRow("NotOlder true") << QByteArray("NotOlder=true") << "NotOlder"
                                   << "0";
    QTest::newRow("AutoShutDown $1") << QByteArray("AutoShutDown=$1") << "AutoShutDown"
                                     << "1";
    QTest::newRow("TargetDir missing") << QByteArray("X=1") << "TargetDir" << progdir;
    QTest::newRow("TargetDir empty") << QByteArray("TargetDir=") << "TargetDir"
                                     << "";
    QTest::newRow("ZipName empty") << QByteArray("ZipName=") << "ZipName"
                                   << "";
    QTest::newRow("long ZipDir1") << "ZipDir1=" + QByteArray(3000, 'd') << "ZipDir1" << QString(2047, u'd');
}

void TestSettingsTable::storedValues()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // Each row stores its single line in the [Zip] section.
    store("[Zip]\n" + line + "\n");
    IniFile ini(m_file);
    const SettingKey &k = keyNamed(key);
    QCOMPARE(shown(k, readSetting(ini, k, progdir)), expected);
}

void TestSettingsTable::writeThenRead()
{
    // Every key written with a value other than its default, then read back the same; the file in table
    // order.
    IniFile out(m_file);
    QByteArray expectedFile = "[Zip]\n";
    int i = 0;
    for (const SettingKey &key : settingsTable()) {
        SettingValue v;
        // Strings get a distinct folder-like text, booleans the opposite of their default in
        // key.number, other numbers 7 plus the index, e.g. Top, first in the table, gets 7; Action
        // gets -1 because 7 and up lie outside its range and would read back clamped.
        if (key.kind == SettingKind::String)
            v.text = QStringLiteral("/w/%1/").arg(i);
        else if (key.kind == SettingKind::Boolean)
            v.number = key.number ? 0 : 1;
        else
            v.number = key.id == SettingId::Action ? -1 : 7 + i;
        QVERIFY(writeSetting(out, key, v));
        // The expected file holds the section line and then one name=value line per key in table
        // order.
        expectedFile += QByteArray(key.name) + '=' + shown(key, v).toUtf8() + '\n';
        ++i;
    }
    // The file is compared only after commit has returned true.
    QVERIFY(out.commit());
    QFile f(m_file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), expectedFile);

    IniFile in(m_file);
    for (const SettingKey &key : settingsTable()) {
        const SettingValue v = readSetting(in, key, progdir);
        const QByteArray line = QByteArray(key.name) + '=' + shown(key, v).toUtf8() + '\n';
        // Reading back must reproduce each written line exactly, so none of these values is
        // clamped or rewritten on reading.
        QVERIFY2(expectedFile.contains(line), key.name);
    }
}

// Reading adds a trailing slash to source folders that lack one, leaves "/" and empty values alone
// and does not touch TargetDir2.
void TestSettingsTable::headlessValuesAreNormalised()
{
    store("[Zip]\nZipDir1=/home/anna/Docs\nZipDir2=/srv/\nTargetDir=/\nTargetDir2=/mnt/net\n");
    IniFile ini(m_file);
    const SettingValues v = readSettings(ini, progdir);
    // Values are indexed by settingIndex of the id.
    const auto text = [&v](SettingId id) {
        return v[settingIndex(id)].text;
    };
    QCOMPARE(text(SettingId::ZipDir1), QStringLiteral("/home/anna/Docs/"));
    QCOMPARE(text(SettingId::ZipDir2), QStringLiteral("/srv/"));
    QCOMPARE(text(SettingId::ZipDir3), QString());
    QCOMPARE(text(SettingId::TargetDir), QStringLiteral("/"));
    QCOMPARE(text(SettingId::TargetDir2), QStringLiteral("/mnt/net"));
}

// expandHomeDir replaces a leading "~" standing alone or before "/", prefixes other relative text
// with the home and a slash, leaves absolute text and a "~" further in alone, and adds no second
// slash when the home is the root or already ends in one; "~name" is not expanded and "./" is
// kept.
void TestSettingsTable::homeFolderForTheRun_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("expected");
    QTest::newRow("~") << "~"
                       << "/home/anna"
                       << "/home/anna";
    QTest::newRow("~/") << "~/"
                        << "/home/anna"
                        << "/home/anna/";
    QTest::newRow("~/Sicherung/") << "~/Sicherung/"
                                  << "/home/anna"
                                  << "/home/anna/Sicherung/";
    QTest::newRow("home is the root") << "~/Sicherung"
                                      << "/"
                                      << "/Sicherung";
    QTest::newRow("~ alone, home is the root") << "~"
                                               << "/"
                                               << "/";
    QTest::newRow("relative") << "Sicherung/"
                              << "/home/anna"
                              << "/home/anna/Sicherung/";
    QTest::newRow("relative, home is the root") << "Sicherung"
                                                << "/"
                                                << "/Sicherung";
    QTest::newRow("relative with a dot") << "./Sicherung"
                                         << "/home/anna/"
                                         << "/home/anna/./Sicherung";
    QTest::newRow("another user's, read as relative") << "~bert/Docs/"
                                                      << "/home/anna"
                                                      << "/home/anna/~bert/Docs/";
    QTest::newRow("~ inside") << "/mnt/~/x/"
                              << "/home/anna"
                              << "/mnt/~/x/";
    QTest::newRow("a name beginning with ~") << "~Sicherung"
                                             << "/home/anna"
                                             << "/home/anna/~Sicherung";
    QTest::newRow("empty") << ""
                           << "/home/anna"
                           << "";
}

void TestSettingsTable::homeFolderForTheRun()
{
    QFETCH(QString, text);
    QFETCH(QString, home);
    QFETCH(QString, expected);
    QCOMPARE(expandHomeDir(text, home), expected);
    // forRun applies the same expansion to TargetDir2 and none to ZipName, whose text is no
    // folder.
    QCOMPARE(forRun(SettingId::TargetDir2, SettingValue{0, text}, home).text, expected);
    QCOMPARE(forRun(SettingId::ZipName, SettingValue{0, text}, home).text, text); // no folder
}

// Sources and target 1 end in "/" for the run, as their fields do: the archives' names are glued to target
// 1's text, and "~" without it put them beside the home folder ("/home/annahome~anna~Docs~...zip").
void TestSettingsTable::folderSeparatorForTheRun_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("expected");
    // The column holds the id as an int, cast back to SettingId in the test.
    const int target1 = int(SettingId::TargetDir);
    const int source = int(SettingId::ZipDir3);
    // For target 1 and sources the expanded text also gets a trailing slash, so "t" with home
    // "/home/x/" gives "/home/x/t/"; "/" and empty text stay as they are.
    QTest::newRow("target 1 ~") << target1 << "~"
                                << "/home/anna"
                                << "/home/anna/";
    QTest::newRow("target 1 ~, home is the root") << target1 << "~"
                                                  << "/"
                                                  << "/";
    QTest::newRow("target 1 of one letter") << target1 << "t"
                                            << "/home/anna/"
                                            << "/home/anna/t/";
    QTest::newRow("target 1 the root") << target1 << "/"
                                       << "/home/anna"
                                       << "/";
    QTest::newRow("target 1 empty") << target1 << ""
                                    << "/home/anna"
                                    << "";
    QTest::newRow("source ~") << source << "~"
                              << "/home/anna"
                              << "/home/anna/";
    QTest::newRow("source relative") << source << "Docs/"
                                     << "/home/anna"
                                     << "/home/anna/Docs/";
    QTest::newRow("source empty") << source << ""
                                  << "/home/anna"
                                  << "";
}

void TestSettingsTable::folderSeparatorForTheRun()
{
    QFETCH(int, id);
    QFETCH(QString, text);
    QFETCH(QString, home);
    QFETCH(QString, expected);
    QCOMPARE(forRun(SettingId(id), SettingValue{0, text}, home).text, expected);
}

QTEST_GUILESS_MAIN(TestSettingsTable)
#include "tst_SettingsTable.moc"
