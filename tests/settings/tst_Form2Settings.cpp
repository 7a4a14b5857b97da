// Start-up and close of the real main window: settings loaded into the controls and saved from them, the
// network-drive policy warning, and the tool files written when the window is shown.
#include "FileSizeLimit.h"
#include "MyTools/Registry.h"
#include "app/DirectoryEdit.h"
#include "app/RadioGroup.h"
#include "app/SpinEdit.h"
#include "app/TForm2.h"
#include "common/FakeRegistry.h"
#include "common/RecordingMessageBoxes.h"
#include "common/TestFiles.h"
#include "common/TestFolders.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <sys/stat.h>

using testfiles::contents;
using testfiles::modeOf;
using testfiles::put;

namespace {

const QString shutdownWarning =
    QStringLiteral("Achtung !!! Der PC wird nach der Sicherung herunter gefahren.");
const QString policyWarning = QStringLiteral(
    "Registry Eintrag \"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\"
    "EnableLinkedConnections\"\nist 0 oder fehlt !!!  Netzlaufwerke werden dadurch evtl. nicht erkannt !");

// Notes, for each box, whether the window was already visible and the auto-start armed.
class WatchingMessageBoxes : public RecordingMessageBoxes {
public:
    void showMessage(QWidget *parent, const QString &text) override
    {
        RecordingMessageBoxes::showMessage(parent, text);
        seenVisible << (Form2 && Form2->isVisible());
        seenTimer << (Form2 && Form2->Timer1 && Form2->Timer1->isActive());
    }
    QList<bool> seenVisible;
    QList<bool> seenTimer;
};

} // namespace

class TestForm2Settings : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstStart();
    void storedValues_data();
    void storedValues();
    void homeFolderOnlyForTheRun();
    void autoShutDownWarnsBeforeShowing();
    void autoRunArmsTimerOnlyAtStart();
    void policyCheck_data();
    void policyCheck();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void toolFilesWritten();
    void existingToolKept();
    void unwritableProgdir();
    void installedCopy();

private:
    std::unique_ptr<TForm2> open();
    QString progdir() const { return m_dir.path() + u'/'; }
    QString ini() const { return m_dir.filePath(QStringLiteral("sicherung.ini")); }

    std::unique_ptr<QTemporaryDir> m_tmp;
    QDir m_dir;
    WatchingMessageBoxes m_boxes;
    FakeRegistry m_registry;
    Form2Environment m_env;
};

void TestForm2Settings::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_dir.setPath(m_tmp->path());
    m_boxes = WatchingMessageBoxes();
    m_registry = FakeRegistry();
    m_registry.stored = FakeRegistry::dword(1);
    m_env = Form2Environment();
    m_env.folders = testfolders::portable(m_dir.path());
    m_env.registry = &m_registry;
    m_env.messages = &m_boxes;
}

void TestForm2Settings::cleanup()
{
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

std::unique_ptr<TForm2> TestForm2Settings::open()
{
    auto w = std::make_unique<TForm2>(m_env);
    // A run must never start by itself in these tests.
    w->Timer1->setInterval(24 * 3600 * 1000);
    return w;
}

void TestForm2Settings::firstStart()
{
    auto w = open();
    QCOMPARE(w->settingsFilePath(), ini());
    QCOMPARE(w->progdir, progdir());
    QCOMPARE(w->pos(), QPoint(300, 200));
    for (DirectoryEdit *source : {w->SaveDirectory1, w->SaveDirectory2, w->SaveDirectory3, w->SaveDirectory4})
        QCOMPARE(source->text(), QString());
    QCOMPARE(w->ZipName_AdvEdit->text(), QStringLiteral("Backup"));
    QCOMPARE(w->Aktion_RadioGroup->itemIndex(), 0);
    QVERIFY(w->Insert_CheckBox->isChecked());
    QVERIFY(!w->Insert_CheckBox->isEnabled());
    QCOMPARE(w->DelOlder_AdvSpinEdit->value(), 0);
    QVERIFY(w->SubDirs_CheckBox->isChecked());
    QVERIFY(w->ZipJeSubdir_CheckBox->isChecked());
    QVERIFY(!w->NotOlder_CheckBox->isChecked());
    QVERIFY(!w->NotExistDel_CheckBox->isChecked());
    QCOMPARE(w->TargetDirectory1->text(), progdir());
    QCOMPARE(w->TargetDirectory2->text(), QString());
    for (QCheckBox *box :
         {w->AutoRun_CheckBox, w->AutoFin_CheckBox, w->AutoHide_CheckBox, w->ShutDwn_CheckBox})
        QVERIFY(!box->isChecked());
    QVERIFY(!w->Timer1->isActive());
    QVERIFY(w->ChkReg);
    QCOMPARE(m_boxes.messages, QStringList());

    w->close();
    QCOMPARE(contents(ini()), "[Zip]\nTop=200\nLeft=300\nChkReg=1\nZipDir1=\nZipDir2=\nZipDir3=\nZipDir4=\n"
                              "ZipName=Backup\nAction=0\nInsert=1\nDelOlderZip=0\nSubDirs=1\nNotOlder=0\n"
                              "NotExistDel=0\nZipJeSubDir=1\nTargetDir=" +
                                  progdir().toUtf8() +
                                  "\nTargetDir2=\nAutoRun=0\nAutoFin=0\nAutoHide=0\nAutoShutDown=0\n");
}

void TestForm2Settings::storedValues_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("saved"); // the line that the next close writes for the key

    QTest::newRow("Action 7") << QByteArray("Action=7") << QByteArray("Action=2");
    QTest::newRow("Action -5") << QByteArray("Action=-5") << QByteArray("Action=-1");
    QTest::newRow("Action 0x1") << QByteArray("Action=0x1") << QByteArray("Action=1");
    QTest::newRow("DelOlderZip -3") << QByteArray("DelOlderZip=-3") << QByteArray("DelOlderZip=0");
    QTest::newRow("DelOlderZip 14") << QByteArray("DelOlderZip=14") << QByteArray("DelOlderZip=14");
    QTest::newRow("Top abc") << QByteArray("Top=abc") << QByteArray("Top=200");
    QTest::newRow("Left 40") << QByteArray("Left=40") << QByteArray("Left=40");
    QTest::newRow("SubDirs yes") << QByteArray("SubDirs=yes") << QByteArray("SubDirs=1");
    QTest::newRow("SubDirs 2") << QByteArray("SubDirs=2") << QByteArray("SubDirs=1");
    QTest::newRow("SubDirs 0") << QByteArray("SubDirs=0") << QByteArray("SubDirs=0");
    QTest::newRow("Insert 0") << QByteArray("insert=0") << QByteArray("Insert=0");
    QTest::newRow("source normalised")
        << QByteArray("ZipDir3=/home/anna/Docs") << QByteArray("ZipDir3=/home/anna/Docs/");
    QTest::newRow("empty source") << QByteArray("ZipDir2=") << QByteArray("ZipDir2=");
    QTest::newRow("target 1 normalised") << QByteArray("TargetDir=/srv/b") << QByteArray("TargetDir=/srv/b/");
    QTest::newRow("target 1 root") << QByteArray("TargetDir=/") << QByteArray("TargetDir=/");
    QTest::newRow("target 2 kept") << QByteArray("TargetDir2=/mnt/net") << QByteArray("TargetDir2=/mnt/net");
    QTest::newRow("3000 characters") << "ZipDir1=" + QByteArray(3000, 'd')
                                     << "ZipDir1=" + QByteArray(2047, 'd') + '/';
}

void TestForm2Settings::storedValues()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, saved);
    put(ini(), "; eigene Notiz\n[Andere]\nA=1\n[Zip]\nChkReg=1\n" + stored + "\n");
    auto w = open();
    w->close();
    const QByteArray after = contents(ini());
    QVERIFY2(after.contains("\n" + saved + "\n"), after.constData());
    QVERIFY(after.startsWith("; eigene Notiz\n[Andere]\nA=1\n[Zip]\n"));
}

// A typed "~" stays in the field and the file; the run reads the home folder there.
void TestForm2Settings::homeFolderOnlyForTheRun()
{
    put(ini(), "[Zip]\nChkReg=1\nZipDir1=~/Docs\nTargetDir=~/Sicherung\n");
    auto w = open();
    QCOMPARE(w->SaveDirectory1->text(), QStringLiteral("~/Docs/"));
    QCOMPARE(w->setting(SettingId::ZipDir1).text, QDir::homePath() + QStringLiteral("/Docs/"));
    QCOMPARE(w->setting(SettingId::TargetDir).text, QDir::homePath() + QStringLiteral("/Sicherung/"));
    w->close();
    QVERIFY(contents(ini()).contains("\nZipDir1=~/Docs/\n"));
}

void TestForm2Settings::autoShutDownWarnsBeforeShowing()
{
    put(ini(), "[Zip]\nChkReg=1\nAutoShutDown=1\nAutoRun=1\n");
    auto w = open();
    QCOMPARE(m_boxes.messages, QStringList{shutdownWarning});
    QCOMPARE(m_boxes.seenVisible, QList<bool>{false});
    QCOMPARE(m_boxes.seenTimer, QList<bool>{false});
    QVERIFY(w->ShutDwn_CheckBox->isChecked());
    w->show();
    QCOMPARE(m_boxes.messages.size(), 1);
    w->Timer1->stop();
}

void TestForm2Settings::autoRunArmsTimerOnlyAtStart()
{
    put(ini(), "[Zip]\nChkReg=1\nAutoRun=1\n");
    auto armed = open();
    QVERIFY(armed->AutoRun_CheckBox->isChecked());
    QVERIFY(armed->Timer1->isActive());
    armed->Timer1->stop();
    armed.reset();

    put(ini(), "[Zip]\nChkReg=1\nAutoRun=0\n");
    auto w = open();
    w->show();
    QVERIFY(!w->Timer1->isActive());
    QTest::mouseClick(w->AutoRun_CheckBox, Qt::LeftButton);
    QVERIFY(w->AutoRun_CheckBox->isChecked());
    QVERIFY(!w->Timer1->isActive());
    w->close();
    QVERIFY(contents(ini()).contains("\nAutoRun=1\n"));
}

void TestForm2Settings::policyCheck_data()
{
    QTest::addColumn<QString>("value"); // "1", "0", "missing", "text", "no file"
    QTest::addColumn<bool>("warned");

    QTest::newRow("value 1") << "1" << false;
    QTest::newRow("value 0") << "0" << true;
    QTest::newRow("missing") << "missing" << true;
    QTest::newRow("text type") << "text" << true;
    QTest::newRow("no registry file") << "no file" << true;
}

void TestForm2Settings::policyCheck()
{
    QFETCH(QString, value);
    QFETCH(bool, warned);
    if (value == u"1" || value == u"0") {
        m_registry.stored = FakeRegistry::dword(value.toUInt());
    } else if (value == u"text") {
        m_registry.stored = RegistryValue{RegistryValue::Type::String, 0, QStringLiteral("1")};
    } else if (value == u"missing") {
        m_registry.stored.reset();
    } else {
        m_env.registry = nullptr; // no registry file: a key that cannot be opened
    }
    auto first = open();
    QCOMPARE(m_boxes.messages, warned ? QStringList{policyWarning} : QStringList());
    QVERIFY(first->ChkReg);
    first->close();
    first.reset();
    QVERIFY(contents(ini()).contains("\nChkReg=1\n"));

    // The settings file now says the check was done: no second warning, no second look at the registry.
    const int queries = m_registry.queries;
    m_boxes.messages.clear();
    auto second = open();
    QCOMPARE(m_boxes.messages, QStringList());
    QCOMPARE(m_registry.queries, queries);
}

void TestForm2Settings::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<QString>("cause");
    QTest::newRow("disk full") << "full";
    QTest::newRow("line break in a field") << "newline";
}

void TestForm2Settings::failedSaveKeepsOldFile()
{
    QFETCH(QString, cause);
    const QByteArray before = "[Other]\r\nX=1\r\n[Zip]\r\nChkReg=1\r\nZipDir1=/alt/\r\n";
    put(ini(), before);
    auto w = open();
    w->SaveDirectory1->setText(QStringLiteral("/neu/") + QString(4000, u'n'));
    std::unique_ptr<FileSizeLimit> limit;
    if (cause == u"full")
        limit = std::make_unique<FileSizeLimit>(before.size() + 10);
    else
        w->TargetDirectory2->setText(QStringLiteral("/mnt/a\n[Zip]\nAutoShutDown=1"));
    w->close();
    limit.reset();
    QCOMPARE(contents(ini()), before);
    QCOMPARE(m_dir.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("sicherung.ini")});
    QCOMPARE(m_boxes.messages, QStringList());
    QCOMPARE(m_boxes.errors, QStringList());
}

void TestForm2Settings::toolFilesWritten()
{
    const QString builtWinRar = QStringLiteral(SICHERUNG_BIN_DIR "/WinRar.exe");
    const QString builtCmd = QStringLiteral(SICHERUNG_BIN_DIR "/Cmd.exe");
    auto w = open();
    w->show();
    QCOMPARE(m_boxes.errors, QStringList());
    const QString winRar = progdir() + QStringLiteral("WinRar.exe");
    const QString cmd = progdir() + QStringLiteral("Cmd.exe");
    QVERIFY(contents(winRar) == contents(builtWinRar));
    QVERIFY(contents(cmd) == contents(builtCmd));
    for (const QString &tool : {winRar, cmd})
        QCOMPARE(modeOf(tool), 0755u);

    // The written command processor runs.
    QProcess run;
    run.start(cmd, {QStringLiteral("/c"), QStringLiteral("true")});
    QVERIFY(run.waitForFinished(10000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);

    // A tool deleted while the program runs comes back at the next showing.
    QVERIFY(QFile::remove(cmd));
    w->hide();
    w->show();
    QVERIFY(contents(cmd) == contents(builtCmd));
}

void TestForm2Settings::existingToolKept()
{
    const QString winRar = progdir() + QStringLiteral("WinRar.exe");
    put(winRar, "eigene WinRar-Version");
    auto w = open();
    w->show();
    QCOMPARE(contents(winRar), QByteArray("eigene WinRar-Version"));
    QCOMPARE(m_boxes.errors, QStringList());
    QVERIFY(contents(progdir() + QStringLiteral("Cmd.exe")) ==
            contents(QStringLiteral(SICHERUNG_BIN_DIR "/Cmd.exe")));
}

void TestForm2Settings::unwritableProgdir()
{
    // A program folder below a regular file cannot be written by anyone, root included.
    put(m_dir.filePath(QStringLiteral("plain")), "x");
    const QString folder = m_dir.filePath(QStringLiteral("plain")) + u'/';
    m_env.folders = testfolders::portable(folder);
    auto w = open();
    w->show();
    QVERIFY(w->isVisible());
    QCOMPARE(m_boxes.errors.size(), 1); // and no attempt at Cmd.exe
    const QString prefix = QStringLiteral("Datei \"%1WinRar.exe\" kann nicht erstellt werden. ").arg(folder);
    QVERIFY2(m_boxes.errors[0].startsWith(prefix), qPrintable(m_boxes.errors[0]));
    QVERIFY(m_boxes.errors[0].size() > prefix.size());

    // Closing saves nothing and says nothing; the warning comes back at the next start.
    w->close();
    w.reset();
    QCOMPARE(m_boxes.messages, QStringList());
    m_registry.stored = FakeRegistry::dword(0);
    auto again = open();
    QCOMPARE(m_boxes.messages, QStringList{policyWarning});
}

void TestForm2Settings::installedCopy()
{
    // The installation is only read: no companion program is written there, the settings live in the user's
    // folder, and the target is left for the user to choose rather than the program's folder.
    const QString bin = m_dir.filePath(QStringLiteral("usr/bin"));
    const QString home = m_dir.filePath(QStringLiteral("home"));
    QVERIFY(m_dir.mkpath(bin));
    m_env.folders = testfolders::installed(bin, home);
    QVERIFY(makeUserFolders(m_env.folders));
    auto w = open();
    QCOMPARE(w->settingsFilePath(), home + QStringLiteral("/.config/sicherung/sicherung.ini"));
    QCOMPARE(w->progdir, bin + u'/');
    QCOMPARE(w->TargetDirectory1->text(), QString());
    w->show();
    QCOMPARE(m_boxes.errors, QStringList());
    w->SaveDirectory1->setText(QStringLiteral("/home/anna/Docs"));
    w->close();
    w.reset();
    QCOMPARE(QDir(bin).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    auto again = open();
    QCOMPARE(again->SaveDirectory1->text(), QStringLiteral("/home/anna/Docs/"));
}

QTEST_MAIN(TestForm2Settings)
#include "tst_Form2Settings.moc"
