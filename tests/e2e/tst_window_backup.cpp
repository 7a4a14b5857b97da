// The main window drives a real backup in process: Start clicked on the offscreen platform, the real Cmd.exe,
// robocopy and WinRar.exe in a temporary program folder, real source and target trees. Only the shutdown
// request and the registry are fakes. Trees are checked with diff, archives with unzip -t and Python's
// zipfile, the run log and Copylog.txt line by line.
#include "E2eSupport.h"
#include "MyTools/LinuxServices.h"
#include "MyTools/Registry.h"
#include "app/ConsoleWindowOutput.h"
#include "app/DirectoryEdit.h"
#include "app/LabeledEdit.h"
#include "app/RadioGroup.h"
#include "app/RunProgress.h"
#include "app/SpinEdit.h"
#include "app/StallNotice.h"
#include "app/TForm2.h"
#include "common/FakeRegistry.h"
#include "common/FakeShutdown.h"
#include "common/RecordingMessageBoxes.h"
#include "common/TestFolders.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {

// Holds one file entry of an archive as zipEntries reads it back; tests compare both fields with
// what they wrote to the source, so the time check shows that the archiver kept the source file's
// modification time.
struct ZipEntry {
    QDateTime time; // the entry's DOS time, local
    QByteArray data;
};

// The file entries of an archive with their times and contents, read by Python's zipfile.
QMap<QString, ZipEntry> zipEntries(const QString &archive)
{
    // Prints one line per file entry, with folder entries skipped: the name, the entry's date_time
    // tuple formatted as an ISO date-time without a zone, and the contents as hex, all separated
    // by tabs. Hex keeps binary contents and newlines from breaking the line-based parsing below.
    static const char script[] =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1]) as z:\n"
        "    for i in z.infolist():\n"
        "        if not i.is_dir():\n"
        "            print(i.filename + '\\t' + '%04d-%02d-%02dT%02d:%02d:%02d' % i.date_time + '\\t' +"
        " z.read(i).hex())\n";
    // PYTHONIOENCODING=utf-8 makes Python print non-ASCII entry names as UTF-8, matching the
    // fromUtf8 decoding below whatever the locale of the machine running the test.
    const e2e::ProcessResult r =
        e2e::run(QStringLiteral("python3"), {QStringLiteral("-c"), QLatin1String(script), archive},
                 {QStringLiteral("PYTHONIOENCODING=utf-8")});
    QMap<QString, ZipEntry> entries;
    // If the script fails, the result is an empty map plus a warning, so the callers' comparisons
    // fail on missing keys and the test does not crash.
    if (r.exitCode != 0) {
        qWarning("%s", r.err.constData());
        return entries;
    }
    for (const QString &line : QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A line without exactly three tab-separated fields is skipped, so a tab inside an entry
        // name would drop that entry.
        const QStringList parts = line.split(QLatin1Char('\t'));
        if (parts.size() == 3) {
            // An ISO string without an offset parses as local time, which is why ZipEntry::time
            // can compare equal to fixedTime, a local time given to the source file.
            entries.insert(parts[0], {QDateTime::fromString(parts[1], Qt::ISODate),
                                      QByteArray::fromHex(parts[2].toLatin1())});
        }
    }
    return entries;
}

// The archive's file names (folder entries are optional and left out), checked by unzip -t first.
QStringList archivedFiles(const QString &archive)
{
    QString report;
    // unzip -t runs first, so a damaged archive comes back as the single name "<unzip -t failed>".
    // That makes any expected list mismatch and shows in the comparison output.
    if (!e2e::unzipTestOk(archive, &report)) {
        qWarning("unzip -t %s: %s", qPrintable(archive), qPrintable(report));
        return {QStringLiteral("<unzip -t failed>")};
    }
    QStringList names = e2e::zipNames(archive, &report);
    // Names ending in '/' are folder entries, which an archiver may or may not write, so they are
    // dropped to keep the expectations independent of that.
    names.removeIf([](const QString &n) { return n.endsWith(QLatin1Char('/')); });
    return names;
}

// The run's own lines; what the archiver writes (captured into the log) is left out.
QStringList ownLines(const QStringList &log)
{
    // Matching is case-sensitive, so "Zip" does not catch "ZIP1" lines and that prefix is listed
    // on its own. Archiver report lines such as "Hinzugefügt: …" and the "Stop -> …" and stall
    // lines start with none of these prefixes and fall out.
    static const QStringList prefixes{QStringLiteral("Copy"), QStringLiteral("Zip"), QStringLiteral("ZIP1 "),
                                      QStringLiteral("Add copy"), QStringLiteral("Verzeichnis")};
    QStringList out;
    for (const QString &line : log) {
        if (std::any_of(prefixes.begin(), prefixes.end(),
                        [&](const QString &p) { return line.startsWith(p); }))
            out << line;
    }
    return out;
}

// The log lines after the first `from` line and before the next `to` line.
QStringList linesBetween(const QStringList &log, const QString &from, const QString &to)
{
    // Only the first occurrence of from counts; if it is missing, the result is empty.
    const qsizetype begin = log.indexOf(from);
    if (begin < 0)
        return {};
    const qsizetype end = log.indexOf(to, begin + 1);
    // If to does not follow, mid gets -1 and returns the rest of the log. Example: log {a, F, x,
    // y, T}, from F, to T: begin 1, end 4, mid(2, 2) gives {x, y}.
    return log.mid(begin + 1, end < 0 ? -1 : end - begin - 1);
}

// Source files whose time must survive the copy and the archive get this time. Its seconds value,
// 30, is even, which a zip entry's DOS time (two-second steps) can hold exactly.
const QDateTime fixedTime(QDate(2024, 3, 5), QTime(10, 20, 30));

} // namespace

// Each test gets a fresh temporary folder and window in init and loses them in cleanup. A run is
// started by clicking Start, and the checks right after start() rely on the click returning only
// once the run is over.
class TestWindowBackup : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void eachActionBacksUpTwoSourcesAndSkipsTheEmptyThird_data();
    void eachActionBacksUpTwoSourcesAndSkipsTheEmptyThird();
    void perSubdirectoryArchivesHiddenFoldersToo();
    void secondRunOfTheDayIsRefusedWithoutInsertAndUpdatesWithIt();
    void deletedSourceFilesLeaveTheArchive();
    void pruningDeletesOnlyOldArchivesBelowTarget1();
    void target2IsBroughtUpToDateWithTarget1();
    void stopSkipsTheRemainingSubdirectoryArchivesOnly();
    void sourceWithBlanksAmpersandAndQuotesIsBackedUp();
    void stalledCopierIsToldInTheLog();

private:
    QString path(const QString &rel) const { return m_dir->path() + QLatin1Char('/') + rel; }
    // A folder as its field shows it: with the trailing separator.
    QString field(const QString &rel) const { return path(rel) + QLatin1Char('/'); }
    QString progdir() const { return field(QStringLiteral("prog")); }
    // The run writes Copylog.txt into the program folder; tests compare it line for line with the
    // window's log.
    QStringList copylog() const { return e2e::fileLines(progdir() + QStringLiteral("Copylog.txt")); }
    QStringList log() const { return m_form->logLines(); }

    void setSources(const QStringList &rels);
    void setTargets(const QString &target1, const QString &target2 = {});
    // A real mouse click on the Start button, so the run starts through the same signal path as a
    // user's click.
    void start() { QTest::mouseClick(m_form->Start_Button, Qt::LeftButton); }

    // Where the run puts the archive of a source folder (or of one of its subfolders), as the user reads it.
    QString archiveOf(const QString &sourceRel, const QString &subdir = {}) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    FakeRegistry m_registry; // the network-drive policy is set: the window opens without its warning box
    std::unique_ptr<FakeShutdown> m_shutdown;
    std::unique_ptr<RecordingMessageBoxes> m_messages;
    std::unique_ptr<ConsoleWindowOutput> m_consoleWindows;
    std::unique_ptr<RunProgress> m_progress;
    std::unique_ptr<StallNotice> m_stall;
    std::unique_ptr<LinuxServices> m_services;
    // Declared last, so at destruction the form goes before the services, helpers and registry it
    // was given pointers to.
    std::unique_ptr<TForm2> m_form;
};

// For each test: a new program folder holding the three real companion programs, new fakes,
// services built from them, and a visible window whose start-up must raise no message box.
void TestWindowBackup::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(e2e::copyPrograms(
        path(QStringLiteral("prog")),
        {QStringLiteral("Cmd.exe"), QStringLiteral("WinRar.exe"), QStringLiteral("robocopy")}));
    m_shutdown = std::make_unique<FakeShutdown>();
    m_messages = std::make_unique<RecordingMessageBoxes>();
    m_consoleWindows = std::make_unique<ConsoleWindowOutput>();
    m_progress = std::make_unique<RunProgress>();

    LinuxServicesOptions options;
    options.programDir = progdir();
    options.programOutput = m_consoleWindows.get();
    // The lock file lies inside the temporary folder, so each test's runs use a lock of their own.
    options.lockFile = path(QStringLiteral("sicherung.lock"));
    options.shutdown = m_shutdown.get();
    options.progress = m_progress.get();
    // The stall notice gets the same settings path that the form is given below.
    m_stall = std::make_unique<StallNotice>(path(QStringLiteral("sicherung.ini")));
    options.stall = m_stall.get();
    // The stall case waits 0.3 s in place of 15 minutes; elsewhere a slow moment must not add a line.
    if (QTest::currentTestFunction() == QLatin1String("stalledCopierIsToldInTheLog"))
        options.stallLimitMs = 300;
    // The services are built only after every option is filled in, including the stall limit
    // chosen just above.
    m_services = std::make_unique<LinuxServices>(options);

    Form2Environment env;
    env.folders = testfolders::portable(progdir());
    env.settingsFile = path(QStringLiteral("sicherung.ini"));
    env.services = m_services->services();
    // This stored value is what lets the window open without its warning box, which the empty
    // message list below confirms.
    m_registry.stored = FakeRegistry::dword(1);
    env.registry = &m_registry;
    env.messages = m_messages.get();
    env.progress = m_progress.get();
    env.stall = m_stall.get();
    m_form = std::make_unique<TForm2>(env);
    // The form must have taken the program folder, trailing separator included, from the portable
    // folders; the runs read the programs and write Copylog.txt there.
    QCOMPARE(m_form->progdir, progdir());
    m_form->show();
    // Waits until the offscreen platform has exposed the window, so the clicks that follow reach
    // its buttons.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QCOMPARE(m_messages->messages, QStringList());

    // A fresh settings file leaves "insert ZIP" and per-subdirectory archives on: every case sets what it
    // uses.
    m_form->Insert_CheckBox->setChecked(false);
    m_form->ZipJeSubdir_CheckBox->setChecked(false);
    // Every expected archive content with nested paths, such as Unter/b.txt or 2024/alt.txt,
    // assumes that this box is on.
    m_form->SubDirs_CheckBox->setChecked(true);
    m_form->NotOlder_CheckBox->setChecked(false);
    m_form->NotExistDel_CheckBox->setChecked(false);
    // Sets a pruning age of 0; only the pruning test sets another value.
    m_form->DelOlder_AdvSpinEdit->setValue(0);
    // archiveOf reads this field, and the expected log lines hard-code the "Backup.zip" it yields.
    m_form->ZipName_AdvEdit->setText(QStringLiteral("Backup"));
}

// Order matters: the form goes first because it holds pointers into the services, the stall notice
// and the progress; the folder goes last, after everything that refers to paths in it.
void TestWindowBackup::cleanup()
{
    m_form.reset();
    m_services.reset();
    m_stall.reset();
    m_progress.reset();
    m_dir.reset();
}

// Fills the four source fields from up to four relative paths, and an empty entry clears its
// field. Each field must then show the absolute path with a separator added: "src/Eins" shows as
// "<tmp>/src/Eins/".
void TestWindowBackup::setSources(const QStringList &rels)
{
    DirectoryEdit *const fields[] = {m_form->SaveDirectory1, m_form->SaveDirectory2, m_form->SaveDirectory3,
                                     m_form->SaveDirectory4};
    for (int i = 0; i < 4; ++i) {
        // value(i) gives an empty string past the list's end, so a one-element list also clears
        // fields 2 to 4.
        const QString rel = rels.value(i);
        fields[i]->setText(rel.isEmpty() ? QString() : path(rel));
        QCOMPARE(fields[i]->text(), rel.isEmpty() ? QString() : field(rel));
    }
}

// Target 1 is always set and must gain a trailing separator; an empty target2 clears the second
// field, which the tests use as "no second target".
void TestWindowBackup::setTargets(const QString &target1, const QString &target2)
{
    m_form->TargetDirectory1->setText(path(target1));
    QCOMPARE(m_form->TargetDirectory1->text(), field(target1));
    m_form->TargetDirectory2->setText(target2.isEmpty() ? QString() : path(target2));
}

// Builds the name the way the run does: the source field's path without its leading slash, with
// '/' turned into '~', cut to 100 characters, then the subfolder and '~', the name field, and a
// date. Example: field /tmp/x/src/Docs/ with subfolder Briefe gives
// <target1>tmp~x~src~Docs~Briefe~Backup<date>.zip.
QString TestWindowBackup::archiveOf(const QString &sourceRel, const QString &subdir) const
{
    const QDate today = QDate::currentDate();
    // With "insert ZIP" the date is month and two-digit year (for example 0324), so every run of
    // the month updates one archive; without it, the full day (for example 20240305) gives one
    // archive per day.
    const QString dt = m_form->Insert_CheckBox->isChecked() ? today.toString(QStringLiteral("MMyy"))
                                                            : today.toString(QStringLiteral("yyyyMMdd"));
    // Because the separator becomes '~' before the cut, the 100-character limit applies to the
    // source part only, before the subfolder is added.
    QString name = field(sourceRel).mid(1).replace(QLatin1Char('/'), QLatin1Char('~')).left(100);
    if (!subdir.isEmpty())
        name += subdir + QLatin1Char('~');
    // The target field text already ends with a separator, so no '/' is inserted.
    return m_form->TargetDirectory1->text() + name + m_form->ZipName_AdvEdit->text() + dt +
           QStringLiteral(".zip");
}

void TestWindowBackup::eachActionBacksUpTwoSourcesAndSkipsTheEmptyThird_data()
{
    QTest::addColumn<int>("action");
    QTest::newRow("nur Kopie") << 0;
    QTest::newRow("nur ZIP") << 1;
    QTest::newRow("Kopie + ZIP") << 2;
}

void TestWindowBackup::eachActionBacksUpTwoSourcesAndSkipsTheEmptyThird()
{
    QFETCH(int, action);
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Eins/a.txt")), "Inhalt a\n", fixedTime));
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Eins/Unter/b.txt")), QByteArray(70000, 'b')));
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Zwei/c.txt")), "c\n"));
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Vier/d.txt")), "d\n"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("ziel1"))));
    m_form->Aktion_RadioGroup->setItemIndex(action);
    // The third field stays empty, and the expectation below has no Copy3 or Zip3 lines, so the
    // run must skip that field without writing any line for it.
    setSources(
        {QStringLiteral("src/Eins"), QStringLiteral("src/Zwei"), QString(), QStringLiteral("src/Vier")});
    setTargets(QStringLiteral("ziel1"), QStringLiteral("ziel2"));

    QStringList titles;
    // Titles are collected during the run. The connection is dropped once start returns because
    // the lambda refers to the local list.
    connect(m_form.get(), &QWidget::windowTitleChanged, this, [&titles](const QString &t) { titles << t; });
    start();
    disconnect(m_form.get(), &QWidget::windowTitleChanged, this, nullptr);

    // Copying happens for actions 0 and 2, archiving for 1 and 2.
    const bool copy = action != 1;
    const bool zip = action != 0;
    const QString t1 = field(QStringLiteral("ziel1"));
    QStringList expected;
    // The numbers are the field numbers: the empty third field leaves 3 unused, and the fourth
    // source still logs as 4.
    for (const auto &[n, rel] :
         {std::pair{1, QStringLiteral("src/Eins")}, std::pair{2, QStringLiteral("src/Zwei")},
          std::pair{4, QStringLiteral("src/Vier")}}) {
        if (copy)
            expected << QStringLiteral("Copy%1 started...").arg(n)
                     << QStringLiteral("Copy%1 \"%2\" OK.").arg(n).arg(field(rel));
        // Each archive adds four lines: the start line, the CopyDir and Zip File confirmations
        // (the latter naming Backup.zip in target 1), and the per-source OK.
        if (zip)
            expected << QStringLiteral("Zip%1 started...").arg(n) << QStringLiteral("CopyDir ") + t1 + " OK."
                     << QStringLiteral("Zip File ") + t1 + "Backup.zip OK."
                     << QStringLiteral("ZIP1 \"%1\" OK.").arg(field(rel));
    }
    // Target 2 is brought up to date by one copy from target 1 at the very end, after all sources
    // are done.
    expected << QStringLiteral("Add copy to additional directory started...")
             << QStringLiteral("Copy ") + t1 + " -> " + path(QStringLiteral("ziel2")) + " OK.";
    const QStringList runLog = log();
    QCOMPARE(ownLines(runLog), expected);
    // Copylog.txt must hold exactly the window's log, archiver lines included.
    QCOMPARE(copylog(), runLog);
    QCOMPARE(m_messages->messages, QStringList());
    // An empty flags list means the run sent no shutdown request.
    QCOMPARE(m_shutdown->flags, QList<quint16>());

    // Each step's progress showed in the title, up to its last record; the run log holds none of it.
    const QString eins = QStringLiteral(": 100 %, 2 von 2 Dateien, 68,4 KB von 68,4 KB – Sicherung 2.2");
    QCOMPARE(titles.contains(QStringLiteral("Kopie 1") + eins), copy);
    QCOMPARE(titles.contains(QStringLiteral("ZIP 1") + eins), zip);
    // For source 4 only the bare step title is required, with no figures.
    QCOMPARE(titles.contains(QStringLiteral("Kopie 4 – Sicherung 2.2")), copy);
    // After the run the title falls back to the plain program title.
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Sicherung 2.2"));
    // Progress shows only in the title: a '%' or the word "progress" in any log line fails the
    // test.
    for (const QString &line : runLog)
        QVERIFY2(!line.contains(QLatin1String("progress")) && !line.contains(QLatin1Char('%')),
                 qPrintable(line));

    QString report;
    const QStringList folders = QDir(t1).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // entryList sorts by name, hence Eins, Vier, Zwei. With zip only, target 1 holds archives and
    // no folders.
    QCOMPARE(folders, copy ? QStringList({"Eins", "Vier", "Zwei"}) : QStringList());
    if (copy) {
        for (const char *name : {"Eins", "Zwei", "Vier"}) {
            QVERIFY2(e2e::sameTree(path(QStringLiteral("src/") + name), t1 + name, &report),
                     qPrintable(report));
        }
        // The copy keeps the source file's modification time.
        QVERIFY(QFileInfo(t1 + "Eins/a.txt").lastModified() == fixedTime);
        QVERIFY(QFileInfo::exists(progdir() + QStringLiteral("RoboCopy.dat")));
    }
    const QStringList archives = QDir(t1).entryList({QStringLiteral("*.zip")}, QDir::Files);
    // One archive for each of the three sources that have files.
    QCOMPARE(archives.size(), zip ? 3 : 0);
    if (zip) {
        const QString eins = archiveOf(QStringLiteral("src/Eins"));
        QCOMPARE(archivedFiles(eins), QStringList({"Unter/b.txt", "a.txt"}));
        QCOMPARE(archivedFiles(archiveOf(QStringLiteral("src/Zwei"))), QStringList({"c.txt"}));
        QCOMPARE(archivedFiles(archiveOf(QStringLiteral("src/Vier"))), QStringList({"d.txt"}));
        const QMap<QString, ZipEntry> entries = zipEntries(eins);
        QCOMPARE(entries.value(QStringLiteral("a.txt")).data, QByteArray("Inhalt a\n"));
        // Compares equal only because fixedTime's seconds are even, as a DOS time in the entry
        // needs.
        QCOMPARE(entries.value(QStringLiteral("a.txt")).time, fixedTime);
        QCOMPARE(entries.value(QStringLiteral("Unter/b.txt")).data, QByteArray(70000, 'b'));
        // The archiver's own report is captured into the archive's block of the log.
        const QStringList block =
            linesBetween(runLog, QStringLiteral("Zip1 started..."), QStringLiteral("CopyDir ") + t1 + " OK.");
        QVERIFY2(block.contains(QStringLiteral("Hinzugefügt: a.txt")), qPrintable(block.join('\n')));
        QVERIFY2(block.contains(QStringLiteral("Hinzugefügt: Unter/b.txt")), qPrintable(block.join('\n')));
    }
    // For every action, target 2 must equal target 1, including any archives.
    QVERIFY2(e2e::sameTree(t1, path(QStringLiteral("ziel2")), &report), qPrintable(report));
}

void TestWindowBackup::perSubdirectoryArchivesHiddenFoldersToo()
{
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Docs/oben.txt")), "oben\n"));
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Docs/.profil")), "versteckt oben\n"));
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Docs/Briefe/brief.txt")), "brief\n"));
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Docs/Briefe/2024/alt.txt")), "alt\n"));
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Docs/.hidden/geheim.txt")), "geheim\n"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("ziel1"))));
    m_form->Aktion_RadioGroup->setItemIndex(1);
    m_form->ZipJeSubdir_CheckBox->setChecked(true);
    setSources({QStringLiteral("src/Docs")});
    setTargets(QStringLiteral("ziel1"));

    start();

    const QString source = field(QStringLiteral("src/Docs"));
    // subdirList gives the subfolders in the order the run handled them. That order is not fixed,
    // so it is compared sorted but used unsorted to build the expected log.
    const QStringList subdirs = m_form->subdirList();
    QStringList sortedSubdirs = subdirs;
    sortedSubdirs.sort();
    QCOMPARE(sortedSubdirs, QStringList({".hidden", "Briefe"}));
    const QString t1 = field(QStringLiteral("ziel1"));
    // Each archive made adds these two confirmations, both naming the base name Backup.zip.
    const QStringList confirm{QStringLiteral("CopyDir ") + t1 + " OK.",
                              QStringLiteral("Zip File ") + t1 + "Backup.zip OK."};
    QStringList expected = QStringList{QStringLiteral("Zip1 started...")} + confirm +
                           QStringList{QStringLiteral("ZIP1 \"%1\" OK.").arg(source)};
    // After the source's own archive comes one block per subfolder, in subdirList's order.
    for (const QString &sub : subdirs)
        expected << confirm << QStringLiteral("ZIP1 \"%1%2/\" OK.").arg(source, sub);
    QCOMPARE(ownLines(log()), expected);
    QCOMPARE(copylog(), log());

    // Only what lies directly in the source, hidden files included; each subfolder, hidden or not,
    // recursively.
    QCOMPARE(archivedFiles(archiveOf(QStringLiteral("src/Docs"))), QStringList({".profil", "oben.txt"}));
    QCOMPARE(archivedFiles(archiveOf(QStringLiteral("src/Docs"), QStringLiteral("Briefe"))),
             QStringList({"2024/alt.txt", "brief.txt"}));
    const QString hidden = archiveOf(QStringLiteral("src/Docs"), QStringLiteral(".hidden"));
    // A subfolder's leading dot is kept in its archive name.
    QVERIFY2(hidden.contains(QStringLiteral("~.hidden~Backup")), qPrintable(hidden));
    QCOMPARE(archivedFiles(hidden), QStringList({"geheim.txt"}));
    // Three entries in target 1: the source's own archive and one per subfolder, with hidden
    // entries counted and nothing else present.
    QCOMPARE(QDir(t1).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
}

void TestWindowBackup::secondRunOfTheDayIsRefusedWithoutInsertAndUpdatesWithIt()
{
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Docs/bleibt.txt")), "bleibt\n", fixedTime));
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Docs/wird anders.txt")), "alt\n", fixedTime));
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Zwei/z.txt")), "z\n"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("ziel1"))));
    m_form->Aktion_RadioGroup->setItemIndex(1);
    setSources({QStringLiteral("src/Docs")});
    setTargets(QStringLiteral("ziel1"));
    start();
    const QStringList firstLog = log();
    QCOMPARE(copylog(), firstLog);
    // Computed while "insert ZIP" is off, so the name carries the full day.
    const QString dayArchive = archiveOf(QStringLiteral("src/Docs"));
    QFile day(dayArchive);
    QVERIFY(day.open(QIODevice::ReadOnly));
    // The bytes are kept to prove later that the refused run left this archive untouched.
    const QByteArray dayBytes = day.readAll();
    day.close();

    // Same day, no "insert ZIP": refused before anything is written; directory 2 is not reached.
    setSources({QStringLiteral("src/Docs"), QStringLiteral("src/Zwei")});
    start();
    QCOMPARE(m_messages->messages, QStringList{QStringLiteral("Sicherung ") + dayArchive +
                                               " existiert schon ! Anderen Dateiname oder Ziel wählen !"});
    const QStringList refusedLog = log();
    // Only the start line and the refusal remain; Zip2 never starts.
    QCOMPARE(refusedLog.size(), 2);
    QCOMPARE(refusedLog[0], QStringLiteral("Zip1 started..."));
    QVERIFY2(refusedLog[1].endsWith(QLatin1String(".Zip existiert schon !")), qPrintable(refusedLog[1]));
    // Copylog.txt still holds the first run's lines, so the refused run did not rewrite it.
    QCOMPARE(copylog(), firstLog);
    QVERIFY(!QFileInfo::exists(archiveOf(QStringLiteral("src/Zwei"))));
    QVERIFY(day.open(QIODevice::ReadOnly));
    QCOMPARE(day.readAll(), dayBytes);
    day.close();
    // A refused run leaves the window open.
    QVERIFY(m_form->isVisible());

    // With "insert ZIP" every run of the month updates the month's archive.
    m_form->Insert_CheckBox->setChecked(true);
    setSources({QStringLiteral("src/Docs")});
    // Computed after the box is ticked, so the name carries month and year and differs from the
    // day's archive.
    const QString monthArchive = archiveOf(QStringLiteral("src/Docs"));
    QVERIFY(monthArchive != dayArchive);
    start();
    QCOMPARE(archivedFiles(monthArchive), QStringList({"bleibt.txt", "wird anders.txt"}));
    const QDateTime later = fixedTime.addDays(1);
    // The changed file differs from its archived version in both size and time, and its time is
    // also on an even second.
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Docs/wird anders.txt")), "neu und länger\n", later));
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Docs/Neu/neu.txt")), "neu\n"));
    // The message list is cleared so that any message raised by the next run shows.
    m_messages->messages.clear();
    start();
    QCOMPARE(m_messages->messages, QStringList());
    const QStringList runLog = log();
    // The archiver's own report lines, captured into the log, name the replaced and the added
    // entry.
    QVERIFY2(runLog.contains(QStringLiteral("Ersetzt: wird anders.txt")), qPrintable(runLog.join('\n')));
    QVERIFY2(runLog.contains(QStringLiteral("Hinzugefügt: Neu/neu.txt")), qPrintable(runLog.join('\n')));
    QCOMPARE(ownLines(runLog).last(),
             QStringLiteral("ZIP1 \"%1\" OK.").arg(field(QStringLiteral("src/Docs"))));
    QCOMPARE(copylog(), runLog);
    const QMap<QString, ZipEntry> entries = zipEntries(monthArchive);
    QCOMPARE(entries.keys(), QStringList({"Neu/neu.txt", "bleibt.txt", "wird anders.txt"}));
    QCOMPARE(entries.value(QStringLiteral("wird anders.txt")).data, QByteArray("neu und länger\n"));
    // The replaced entry carries the new file's time, a day after fixedTime.
    QCOMPARE(entries.value(QStringLiteral("wird anders.txt")).time, later);
    QCOMPARE(entries.value(QStringLiteral("bleibt.txt")).data, QByteArray("bleibt\n"));
    QVERIFY(e2e::unzipTestOk(monthArchive));
}

void TestWindowBackup::deletedSourceFilesLeaveTheArchive()
{
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Docs/a.txt")), "a\n"));
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Docs/weg.txt")), "weg\n"));
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Docs/Unter/bleibt.txt")), "bleibt\n"));
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Docs/Unter/auch weg.txt")), "auch weg\n"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("ziel1"))));
    m_form->Aktion_RadioGroup->setItemIndex(1);
    // With "insert ZIP" all three runs update the same month archive.
    m_form->Insert_CheckBox->setChecked(true);
    setSources({QStringLiteral("src/Docs")});
    setTargets(QStringLiteral("ziel1"));
    start();
    const QString archive = archiveOf(QStringLiteral("src/Docs"));
    QCOMPARE(archivedFiles(archive),
             QStringList({"Unter/auch weg.txt", "Unter/bleibt.txt", "a.txt", "weg.txt"}));

    QVERIFY(QFile::remove(path(QStringLiteral("src/Docs/weg.txt"))));
    QVERIFY(QFile::remove(path(QStringLiteral("src/Docs/Unter/auch weg.txt"))));
    // Without the option the archive keeps what the source lost.
    start();
    // All four entries are still there, including the two whose source files are gone.
    QCOMPARE(archivedFiles(archive).size(), 4);

    m_form->NotExistDel_CheckBox->setChecked(true);
    start();
    const QStringList runLog = log();
    QVERIFY2(runLog.contains(QStringLiteral("Gelöscht: weg.txt")), qPrintable(runLog.join('\n')));
    QCOMPARE(ownLines(runLog).last(),
             QStringLiteral("ZIP1 \"%1\" OK.").arg(field(QStringLiteral("src/Docs"))));
    // The archive now holds only what the source still has, in the subfolder too.
    QCOMPARE(archivedFiles(archive), QStringList({"Unter/bleibt.txt", "a.txt"}));
    QCOMPARE(zipEntries(archive).value(QStringLiteral("Unter/bleibt.txt")).data, QByteArray("bleibt\n"));
}

void TestWindowBackup::pruningDeletesOnlyOldArchivesBelowTarget1()
{
    // Ages are measured from the current time, so the files below are placed relative to the run's
    // own clock.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime old = now.addDays(-10);
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Docs/a.txt")), "a\n"));
    QVERIFY(e2e::writeFile(path(QStringLiteral("ziel1/alt/Alt.zip")), "alt", old));
    // Upper-case extension and a hidden name, and it must still be pruned.
    QVERIFY(e2e::writeFile(path(QStringLiteral("ziel1/.versteckt.ZIP")), "alt", old));
    QVERIFY(e2e::writeFile(path(QStringLiteral("ziel1/frisch.zip")), "frisch", now.addDays(-1)));
    // 7 × 24 − 1 = 167 hours old, an hour short of the 7-day limit, so it must stay.
    QVERIFY(e2e::writeFile(path(QStringLiteral("ziel1/fast sieben.zip")), "knapp",
                           now.addSecs(-(7 * 24 - 1) * 3600)));
    // Old but not an archive, so it stays.
    QVERIFY(e2e::writeFile(path(QStringLiteral("ziel1/alt/notiz.txt")), "alt", old));
    // The archives of a source not found for a while: its last one stays.
    QVERIFY(e2e::writeFile(path(QStringLiteral("ziel1/nas~Backup20261201.zip")), "alt", old));
    // Nine days old and past the limit like the older one, yet it must stay while the older one
    // goes.
    QVERIFY(e2e::writeFile(path(QStringLiteral("ziel1/nas~Backup20261202.zip")), "alt", old.addDays(1)));
    // A link inside target 1 to a folder outside it: nothing out there may be deleted.
    QVERIFY(e2e::writeFile(path(QStringLiteral("draussen/fremd.zip")), "fremd", old));
    QVERIFY(QFile::link(path(QStringLiteral("draussen")), path(QStringLiteral("ziel1/verweis"))));

    // The limit is set while a ZIP action shows it; pruning also happens in copy-only mode.
    m_form->Aktion_RadioGroup->setItemIndex(2);
    m_form->DelOlder_AdvSpinEdit->setValue(7);
    m_form->Aktion_RadioGroup->setItemIndex(0);
    QVERIFY(!m_form->DelOlder_AdvSpinEdit->isEnabled());
    setSources({QStringLiteral("src/Docs")});
    setTargets(QStringLiteral("ziel1"));
    start();

    // Pruning adds no line of its own among the run's lines.
    QCOMPARE(ownLines(log()),
             QStringList({"Copy1 started...",
                          QStringLiteral("Copy1 \"%1\" OK.").arg(field(QStringLiteral("src/Docs")))}));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("ziel1/alt/Alt.zip"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("ziel1/.versteckt.ZIP"))));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("ziel1/frisch.zip"))));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("ziel1/fast sieben.zip"))));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("ziel1/alt/notiz.txt"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("ziel1/nas~Backup20261201.zip"))));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("ziel1/nas~Backup20261202.zip"))));
    // The old archive behind the link must survive.
    QVERIFY(QFileInfo::exists(path(QStringLiteral("draussen/fremd.zip"))));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("ziel1/Docs/a.txt"))));
}

void TestWindowBackup::target2IsBroughtUpToDateWithTarget1()
{
    // Target 2 already holds last week's state: an outdated copy of the archive and of a copied file.
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Docs/a.txt")), "aktueller Stand\n"));
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Docs/Unter/b.txt")), "b\n"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("ziel1"))));
    m_form->Aktion_RadioGroup->setItemIndex(2);
    m_form->Insert_CheckBox->setChecked(true);
    setSources({QStringLiteral("src/Docs")});
    setTargets(QStringLiteral("ziel1"), QStringLiteral("ziel2"));
    // Taken after "insert ZIP" is ticked, so target 2's stale file bears the exact name the run
    // will write.
    const QString archiveName = QFileInfo(archiveOf(QStringLiteral("src/Docs"))).fileName();
    const QDateTime lastWeek = QDateTime::currentDateTime().addDays(-7);
    QVERIFY(e2e::writeFile(path(QStringLiteral("ziel2/Docs/a.txt")), "alter Stand\n", lastWeek));
    // A non-archive under the archive's name: the run must replace it, which unzip -t checks
    // below.
    QVERIFY(e2e::writeFile(path(QStringLiteral("ziel2/")) + archiveName, "kein ZIP", lastWeek));
    QVERIFY(e2e::writeFile(path(QStringLiteral("ziel2/nur in ziel2.txt")), "bleibt\n"));

    start();

    const QString t1 = field(QStringLiteral("ziel1"));
    QCOMPARE(ownLines(log()).last(2),
             QStringList({"Add copy to additional directory started...",
                          QStringLiteral("Copy ") + t1 + " -> " + path(QStringLiteral("ziel2")) + " OK."}));
    // The content of target 1 lands directly in target 2, replacing what was there; other files stay.
    QVERIFY(QFileInfo::exists(path(QStringLiteral("ziel2/nur in ziel2.txt"))));
    // Removed before the tree comparison because target 1 has no such file.
    QVERIFY(QFile::remove(path(QStringLiteral("ziel2/nur in ziel2.txt"))));
    QString report;
    QVERIFY2(e2e::sameTree(t1, path(QStringLiteral("ziel2")), &report), qPrintable(report));
    QVERIFY(e2e::unzipTestOk(path(QStringLiteral("ziel2/")) + archiveName));
    // The replaced copy in target 2 takes target 1's time, not last week's.
    QCOMPARE(QFileInfo(path(QStringLiteral("ziel2/Docs/a.txt"))).lastModified(),
             QFileInfo(t1 + "Docs/a.txt").lastModified());
}

void TestWindowBackup::stopSkipsTheRemainingSubdirectoryArchivesOnly()
{
    for (const char *sub : {"A", "B", "C", "D"})
        QVERIFY(e2e::writeFile(path(QStringLiteral("src/Docs/%1/datei.txt").arg(QLatin1String(sub))), sub));
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Docs/oben.txt")), "oben\n"));
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Zwei/z.txt")), "z\n"));
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Zwei/Unter/u.txt")), "u\n"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("ziel1"))));
    m_form->Aktion_RadioGroup->setItemIndex(1);
    m_form->ZipJeSubdir_CheckBox->setChecked(true);
    // With these two boxes on, the run's end closes the window and asks for a shutdown, which the
    // checks at the end rely on.
    m_form->AutoFin_CheckBox->setChecked(true);
    m_form->ShutDwn_CheckBox->setChecked(true);
    m_messages->messages.clear(); // the warning that ticking AutoSDown shows
    setSources({QStringLiteral("src/Docs"), QStringLiteral("src/Zwei")});
    setTargets(QStringLiteral("ziel1"), QStringLiteral("ziel2"));

    // The user clicks Stop while the first subfolder's archive is being finished.
    const QString source = field(QStringLiteral("src/Docs"));
    QString first;
    // Every time the log view changes, the handler checks whether the last line is the OK of the
    // first subfolder in subdirList. When it is, it records that folder and queues a Stop click
    // with a zero timer instead of clicking inside the handler, and the click takes effect only if
    // the run processes events before the next subfolder, as the checks below require.
    connect(m_form->Memo1, &QPlainTextEdit::textChanged, this, [&] {
        const QStringList lines = m_form->logLines();
        const QStringList subdirs = m_form->subdirList();
        // first being set prevents a second click; an empty log or subfolder list leaves nothing
        // to match yet.
        if (!first.isEmpty() || lines.isEmpty() || subdirs.isEmpty())
            return;
        if (lines.last() == QStringLiteral("ZIP1 \"%1%2/\" OK.").arg(source, subdirs.first())) {
            first = subdirs.first();
            QTimer::singleShot(0, m_form.get(),
                               [this] { QTest::mouseClick(m_form->Stop_Button, Qt::LeftButton); });
        }
    });
    start();
    // Disconnected before returning because the lambda refers to locals of this function.
    disconnect(m_form->Memo1, nullptr, this, nullptr);

    QVERIFY(!first.isEmpty());
    // The stop flag is still set after the run ends.
    QVERIFY(m_form->stop);
    const QStringList runLog = log();
    // Directory 2 still gets the archive of its own files, made whatever Stop says, but no subfolder archive.
    QCOMPARE(ownLines(runLog).filter(QStringLiteral("ZIP1 ")),
             QStringList({QStringLiteral("ZIP1 \"%1\" OK.").arg(source),
                          QStringLiteral("ZIP1 \"%1%2/\" OK.").arg(source, first),
                          QStringLiteral("ZIP1 \"%1\" OK.").arg(field(QStringLiteral("src/Zwei")))}));
    for (const char *sub : {"A", "B", "C", "D"}) {
        // Only the subfolder finished before the click has an archive; every other one must have a
        // skip line instead.
        const bool packed = first == QLatin1String(sub);
        QCOMPARE(QFileInfo::exists(archiveOf(QStringLiteral("src/Docs"), QLatin1String(sub))), packed);
        // the log names each archive that Stop left out
        QCOMPARE(runLog.contains(QStringLiteral("Stop -> ZIP1 \"%1%2/\" übersprungen !").arg(source, sub)),
                 !packed);
    }
    QVERIFY(QFileInfo::exists(archiveOf(QStringLiteral("src/Zwei"))));
    // Three archives: Docs' own files, the one subfolder, and Zwei.
    QCOMPARE(QDir(path(QStringLiteral("ziel1"))).entryList({QStringLiteral("*.zip")}).size(), 3);

    // The rest of the run still happens: target 2, Copylog.txt, AutoExit and AutoSDown.
    QVERIFY(runLog.contains(QStringLiteral("Add copy to additional directory started...")));
    QString report;
    QVERIFY2(e2e::sameTree(path(QStringLiteral("ziel1")), path(QStringLiteral("ziel2")), &report),
             qPrintable(report));
    QCOMPARE(copylog(), runLog);
    QVERIFY(!m_form->isVisible());
    QVERIFY(QFileInfo::exists(m_form->settingsFilePath()));
    // Exactly one shutdown request reached the fake, with the flags value the form passed.
    QCOMPARE(m_shutdown->flags, QList<quint16>({5}));
}

void TestWindowBackup::sourceWithBlanksAmpersandAndQuotesIsBackedUp()
{
    // The folder name mixes blanks, an ampersand, quotes, a semicolon and text shaped like command
    // switches.
    const QString name = QStringLiteral("Akten & \"Zitat\" ; -as -r");
    const QString rel = QStringLiteral("src/") + name;
    QVERIFY(e2e::writeFile(path(rel + "/Brief & Antwort.txt"), "Brief\n"));
    QVERIFY(e2e::writeFile(path(rel + "/Unter Ordner & Co/tief \"drin\".txt"), "tief\n"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("ziel 1"))));
    m_form->Aktion_RadioGroup->setItemIndex(2);
    m_form->ZipJeSubdir_CheckBox->setChecked(true);
    // The archive base name carries an ampersand and quotes too; the confirmation lines below must
    // show it unchanged.
    m_form->ZipName_AdvEdit->setText(QStringLiteral("Sich & \"er\""));
    setSources({rel});
    setTargets(QStringLiteral("ziel 1"));

    start();

    const QString source = field(rel);
    const QString t1 = field(QStringLiteral("ziel 1"));
    const QStringList confirm{QStringLiteral("CopyDir ") + t1 + " OK.",
                              QStringLiteral("Zip File ") + t1 + "Sich & \"er\".zip OK."};
    QCOMPARE(
        ownLines(log()),
        QStringList({"Copy1 started...", QStringLiteral("Copy1 \"%1\" OK.").arg(source), "Zip1 started..."}) +
            confirm + QStringList{QStringLiteral("ZIP1 \"%1\" OK.").arg(source)} + confirm +
            QStringList{QStringLiteral("ZIP1 \"%1Unter Ordner & Co/\" OK.").arg(source)});
    QCOMPARE(copylog(), log());

    QString report;
    QVERIFY2(e2e::sameTree(path(rel), t1 + name, &report), qPrintable(report));
    QCOMPARE(archivedFiles(archiveOf(rel)), QStringList({"Brief & Antwort.txt"}));
    QCOMPARE(archivedFiles(archiveOf(rel, QStringLiteral("Unter Ordner & Co"))),
             QStringList({"tief \"drin\".txt"}));
    // Nothing of the path was taken as a switch, a command or a second file: only the copy and the two
    // archives.
    QCOMPARE(QDir(t1).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
    // The source folder's parent must still hold only the source, so no part of the name created a
    // folder or file beside it.
    QCOMPARE(
        QDir(path(QStringLiteral("src"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{name});
    // The program folder must hold only the three programs and the two files a copy run leaves
    // there; any further file would mean a part of the path was taken as an output name.
    QStringList progFiles = QDir(progdir()).entryList(QDir::Files | QDir::Hidden);
    progFiles.sort();
    QCOMPARE(progFiles, QStringList({"Cmd.exe", "Copylog.txt", "RoboCopy.dat", "WinRar.exe", "robocopy"}));
}

// A share that stops answering leaves the copier waiting: here the command processor waits 2 s before it
// starts the real robocopy. The run log says so, and the copy is made once the copier goes on.
void TestWindowBackup::stalledCopierIsToldInTheLog()
{
    // The replacement command processor waits 2 s, drops its first two arguments and hands the
    // rest to the real robocopy beside it, so the copy still happens once the wait is over.
    QVERIFY(e2e::writeFile(progdir() + QStringLiteral("Cmd.exe"),
                           "#!/bin/sh\nsleep 2\nshift 2\nexec \"$(dirname \"$0\")/robocopy\" \"$@\"\n"));
    // Owner read, write and execute bits, so the script can be started.
    QFile::setPermissions(progdir() + QStringLiteral("Cmd.exe"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(e2e::writeFile(path(QStringLiteral("src/Eins/a.txt")), "Inhalt a\n"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("ziel1"))));
    m_form->Aktion_RadioGroup->setItemIndex(0);
    setSources({QStringLiteral("src/Eins")});
    setTargets(QStringLiteral("ziel1"));

    start();

    const QStringList lines = log();
    // With a 0.3 s limit and a 2 s wait, the notice gives a one-digit count with "Sekunde" or
    // "Sekunden"; exactly one stall line and one resume line must appear.
    const QStringList stalled =
        lines.filter(QRegularExpression("^robocopy kommt seit [0-9] Sekunden? nicht voran"));
    const QStringList resumed = lines.filter(QStringLiteral("robocopy kommt wieder voran"));
    QVERIFY2(stalled.size() == 1 && resumed.size() == 1, qPrintable(lines.join(u'\n')));
    // The stall notice must come before the resume notice.
    QVERIFY(lines.indexOf(stalled[0]) < lines.indexOf(resumed[0]));
    QVERIFY(lines.contains(QStringLiteral("Copy1 \"%1\" OK.").arg(field(QStringLiteral("src/Eins")))));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("ziel1/Eins/a.txt"))));
}

// QTEST_MAIN sets up a QApplication, which the window and its widgets need.
QTEST_MAIN(TestWindowBackup)
#include "tst_window_backup.moc"
