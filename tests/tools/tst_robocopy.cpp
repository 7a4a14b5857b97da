// robocopy: its command line, its rules for classing files, its log, and the built program on small trees.
#include "common/CaseInsensitiveFolder.h"
#include "common/FileSizeLimit.h"
#include "common/ProgressChannel.h"
#include "common/TestFiles.h"
#include "robocopy/CopyProgress.h"
#include "robocopy/DirNode.h"
#include "robocopy/FileCompare.h"
#include "robocopy/FileCopier.h"
#include "robocopy/LogFormat.h"
#include "robocopy/Options.h"
#include "robocopy/Robocopy.h"
#include "robocopy/WorkQueue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using Args = std::vector<std::string>;
// Tests robocopy's pieces and the built program. parseOptions, classify and shouldCopy,
// matchesPatterns, the log text, folder counts, copyFile, CopyProgress and WorkQueue are tested
// directly. Whole runs over small trees made by makeFile go either in-process through
// runInProcess, which passes string streams to runRobocopy, or through runProgram, which starts
// the built binary and, as root, drops to another user. Results are checked by comparing snapshot
// maps of the two trees, by the exit status bits, and by the summary counts that summaryRow reads.
// The metatype declaration lets an argument vector serve as a data column.
Q_DECLARE_METATYPE(Args)

namespace {

// The built binary, found through the SICHERUNG_BIN_DIR path given at build time.
const QString kRobocopy = QStringLiteral(SICHERUNG_BIN_DIR "/robocopy");

QByteArray native(const QString &path)
{
    // The file system's byte form of a path, for the POSIX calls below.
    return QFile::encodeName(path);
}

void makeFile(const QString &path, const QByteArray &data, mode_t mode = 0644, qint64 sec = 1600000000,
              long nsec = 123456789)
{
    // Creates the parent folders first, so a deep path such as "sub/deeper/empty" works without
    // setting up its folders separately.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    // The mode is set only after the data is written, so modes such as 0444 or 0000 do not stop
    // the write. The times are set last, because writing would change them. Fixed default times
    // make files in different trees compare equal in snapshot.
    QCOMPARE(chmod(native(path).constData(), mode), 0);
    const timespec times[2] = {{sec, nsec}, {sec, nsec}};
    QCOMPARE(utimensat(AT_FDCWD, native(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Everything robocopy keeps of a tree: per relative path the type, mode, mtime, and content or link target.
QMap<QString, QString> snapshot(const QString &root)
{
    // QMap keeps its keys sorted, so keys() comes out in path order; levelsAndEmptyFolders and
    // excludedFolders compare it against sorted lists.
    QMap<QString, QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        lstat(native(path).constData(), &st);
        // Mode in octal and mtime down to the nanosecond, so a copy that loses either one shows up
        // as a difference.
        QString text =
            QString("%1 %2.%3 ").arg(st.st_mode, 0, 8).arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
        if (S_ISLNK(st.st_mode)) {
            char target[4096] = {};
            // readlink does not add a terminator; its return value gives the length of the target
            // text.
            text += "-> " +
                    QString::fromUtf8(target, int(readlink(native(path).constData(), target, sizeof target)));
        } else if (S_ISREG(st.st_mode)) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            // Regular files are compared by the MD5 of their content; folders carry only mode and
            // time.
            text += QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
        }
        // Keys are relative to root, so the maps of a source and a destination can be compared
        // directly.
        entries.insert(QDir(root).relativeFilePath(path), text);
    }
    return entries;
}

int runInProcess(const QStringList &args, QString *output = nullptr)
{
    Args list;
    for (const QString &arg : args) {
        list.push_back(arg.toStdString());
    }
    std::ostringstream out, err;
    // The log goes to out and the error output to err; both are joined, so a caller can search one
    // string for either.
    const int status = robo::runRobocopy(list, out, err);
    if (output) {
        *output = QString::fromStdString(out.str() + err.str());
    }
    return status;
}

// The built program; as root it runs as "nobody" (a copy of it in nobodyDir, which that user can reach), so
// that a file without read permission is unreadable.
int runProgram(const QStringList &args, QByteArray *output = nullptr, const QString &nobodyDir = {})
{
    const bool asNobody = !nobodyDir.isEmpty();
    QString program = kRobocopy;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The copy into nobodyDir gives that user a binary it can reach. The group is changed before
    // the user, because once the user id is dropped, setgid would no longer be allowed. _exit(99)
    // keeps the program from running if either change fails.
    if (asNobody && geteuid() == 0) {
        program = testfiles::copyExecutable(kRobocopy, nobodyDir);
        process.setChildProcessModifier([] {
            if (setgid(65534) != 0 || setuid(65534) != 0) {
                _exit(99);
            }
        });
    }
    process.start(program, args);
    // -1 on a timeout or a crash, so a caller's comparison with any exit code fails.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    if (output) {
        *output = process.readAll();
    }
    return process.exitCode();
}

// The counts of one row of the summary table ("Dateien", "Verz."): Insgesamt ... Extras.
QList<int> summaryRow(const QString &log, const QString &row)
{
    // Matches the row name, " :", and exactly six numbers up to the end of the line;
    // MultilineOption makes ^ and $ apply to each line. For example, "Dateien :  10  4  5  0  1
    // 2" gives {10, 4, 5, 0, 1, 2}. With no match, the list is empty.
    const QRegularExpression pattern("^\\s*" + row + " :((?:\\s+\\d+){6})\\s*$",
                                     QRegularExpression::MultilineOption);
    QList<int> counts;
    const QRegularExpressionMatch match = pattern.match(log);
    for (const QString &number : match.captured(1).split(' ', Qt::SkipEmptyParts)) {
        counts << number.toInt();
    }
    return counts;
}

QStringList sicherungSwitches(const QString &logFile)
{
    // The switches of a backup run: subfolders, backup mode, console copy of the log, no
    // percentages, no file lines, data, attributes and times, a log file, and no waits between
    // tries.
    return {"/S", "/ZB", "/TEE", "/NP", "/NFL", "/COPY:DAT", "/LOG:" + logFile, "/W:0"};
}

// A stream buffer that notes what has been written each time the stream is flushed.
class FlushNotes : public std::stringbuf {
public:
    std::vector<std::string> flushed;

protected:
    // Called on each flush. str() holds everything written so far, so each entry extends the one
    // before it.
    int sync() override
    {
        flushed.push_back(str());
        return 0;
    }
};

} // namespace

class TestRobocopy : public QObject {
    Q_OBJECT

private slots:
    void options_data();
    void options();
    void classify_data();
    void classify();
    void patterns_data();
    void patterns();
    void logText();
    void folderCounts_data();
    void folderCounts();
    void firstCopyMirrorsThenNothingToDo();
    void updatesExtrasAndMismatches();
    void levelsAndEmptyFolders_data();
    void levelsAndEmptyFolders();
    void unreadableEntriesFailButRestIsCopied();
    void readOnlyFoldersTakeChanges();
    void destinationInsideSource();
    void sparseFileStaysSparse();
    void namesThatDifferOnlyInCase();
    void fileTooBigForTheTarget();
    void sourceWrittenWhileReadIsNotPlaced();
    void fullTargetFailsEachFileOnce();
    void excludedFolders();
    void endedBySignal_data();
    void endedBySignal();
    void fatalErrors();
    void unwritableLogStillCopies();
    void consoleOutputFlushedAsWritten();
    void progressEndsAtTheTotals_data();
    void progressEndsAtTheTotals();
    void progressRecordCounts();
    void workQueueStartsHelpersForWaitingTasks();
};

void TestRobocopy::options_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("check");
    // Switches are accepted in any case; the log path keeps its case and its blank.
    QTest::newRow("run's switches, any case") << Args{"/src/a",
                                                      "/dst/a",
                                                      "/s",
                                                      "/zb",
                                                      "/lev:1",
                                                      "/xo",
                                                      "/tee",
                                                      "/np",
                                                      "/nfl",
                                                      "/copy:dat",
                                                      "/LOG:/p q/RoboCopy.dat"}
                                              << ""
                                              << "S LEV1 XO TEE LOG=/p q/RoboCopy.dat";
    QTest::newRow("switches first") << Args{"/E", "/R:3", "/W:0", "src", "dst"} << ""
                                    << "E R3 W0";
    // /COPY:DA keeps the mode but not the times, which the check shows as "MODE".
    QTest::newRow("copy without times") << Args{"a", "b", "/COPY:DA"} << ""
                                        << "MODE";
    QTest::newRow("patterns") << Args{"a", "b", "*.txt", "/S"} << ""
                              << "S PAT*.txt";
    // Both arguments start with "/", yet they are read as folders because the exists callback
    // reports them as present.
    QTest::newRow("root folder that exists") << Args{"/", "/srv-exists"} << ""
                                             << "";
    // /XD takes the arguments after it, up to the next switch, as folders or patterns.
    QTest::newRow("excluded folders up to the next switch")
        << Args{"a", "b", "/XD", "/ziel 1", "tmp*", "/S"} << ""
        << "S XD[/ziel 1|tmp*]";
    // A folder that does not exist is still kept for /XD, and a pattern after a later switch still
    // counts as a pattern.
    QTest::newRow("excluded root folder, then a pattern")
        << Args{"a", "b", "/XD", "/nirgends", "/S", "*.txt"} << ""
        << "S PAT*.txt XD[/nirgends]";
    QTest::newRow("no source") << Args{"/S"} << "Kein Quellverzeichnis"
                               << "";
    QTest::newRow("no destination") << Args{"src", "/S"} << "Kein Zielverzeichnis"
                                    << "";
    QTest::newRow("unknown switch") << Args{"a", "b", "/MIR"} << "Unbekannte Option \"/MIR\""
                                    << "";
    QTest::newRow("bad number") << Args{"a", "b", "/R:x"} << "Ungültiger Wert"
                                << "";
    QTest::newRow("level 0") << Args{"a", "b", "/LEV:0"} << "Ungültiger Wert"
                             << "";
    // Only D, A and T are accepted after /COPY:, so asking for the owner's letters is refused.
    QTest::newRow("owner not kept") << Args{"a", "b", "/COPY:DATSOU"} << "Ungültiger Wert"
                                    << "";
    QTest::newRow("pattern with path") << Args{"a", "b", "x/y"} << "Ungültiges Dateimuster"
                                       << "";
}

void TestRobocopy::options()
{
    QFETCH(Args, args);
    QFETCH(QString, error);
    QFETCH(QString, check);
    // parseOptions asks this callback whether a path exists; here only "/" and "/srv-exists" do.
    const auto exists = [](const std::string &path) {
        return path == "/srv-exists" || path == "/";
    };
    const robo::ParseResult result = robo::parseOptions(args, exists);
    QVERIFY2(QString::fromStdString(result.error).contains(error), result.error.c_str());
    QCOMPARE(result.error.empty(), error.isEmpty());
    if (!error.isEmpty()) {
        return;
    }
    const robo::Options &o = result.options;
    QString seen;
    seen += o.subdirs ? "S " : "";
    seen += o.emptyDirs ? "E " : "";
    seen += o.levels ? QString("LEV%1 ").arg(o.levels) : "";
    seen += o.excludeOlder ? "XO " : "";
    // A value of 1 prints nothing, so rows without /R or /W expect both to come out as 1.
    seen += o.retries != 1 ? QString("R%1 ").arg(o.retries) : "";
    seen += o.waitSeconds != 1 ? QString("W%1 ").arg(o.waitSeconds) : "";
    seen += o.keepMode && !o.keepTimes ? "MODE " : "";
    seen += o.tee ? "TEE " : "";
    // Only the first pattern is shown in the check.
    seen += o.patterns.empty() ? "" : "PAT" + QString::fromStdString(o.patterns[0]) + " ";
    if (!o.excludedDirs.empty()) {
        QStringList dirs;
        for (const std::string &d : o.excludedDirs) {
            dirs << QString::fromStdString(d);
        }
        seen += "XD[" + dirs.join('|') + "] ";
    }
    seen += o.logFile.empty() ? "" : "LOG=" + QString::fromStdString(o.logFile);
    QCOMPARE(seen.trimmed(), check);
}

void TestRobocopy::classify_data()
{
    QTest::addColumn<qint64>("srcSize");
    QTest::addColumn<qint64>("srcSec");
    QTest::addColumn<qint64>("srcNsec");
    QTest::addColumn<qint64>("dstSize");
    QTest::addColumn<qint64>("dstSec");
    QTest::addColumn<qint64>("dstNsec");
    QTest::addColumn<bool>("coarse");
    QTest::addColumn<int>("fileClass");
    using C = robo::FileClass;
    QTest::newRow("same") << 5LL << 100LL << 7LL << 5LL << 100LL << 7LL << false << int(C::Same);
    // One nanosecond apart still counts as the same time.
    QTest::newRow("one nanosecond apart")
        << 5LL << 100LL << 8LL << 5LL << 100LL << 7LL << false << int(C::Same);
    QTest::newRow("older") << 5LL << 99LL << 0LL << 5LL << 100LL << 0LL << false << int(C::Older);
    QTest::newRow("same time, other size")
        << 6LL << 100LL << 7LL << 5LL << 100LL << 7LL << false << int(C::Changed);
    // The two times differ by 65 ns, less than the 100 ns steps of such a destination, so the file
    // is Same. The next row differs by 1000 ns and is Newer.
    QTest::newRow("100 ns destination (NTFS)")
        << 5LL << 100LL << 656182765LL << 5LL << 100LL << 656182700LL << false << int(C::Same);
    QTest::newRow("a microsecond newer")
        << 5LL << 100LL << 656183700LL << 5LL << 100LL << 656182700LL << false << int(C::Newer);
    // The destination keeps whole seconds (nsec 0), so 100.9 s against 100 s is Same; the next
    // row, at 101.000000001 s, is Newer.
    QTest::newRow("whole-second destination")
        << 5LL << 100LL << 900000000LL << 5LL << 100LL << 0LL << false << int(C::Same);
    QTest::newRow("whole-second destination, 1 s off")
        << 5LL << 101LL << 1LL << 5LL << 100LL << 0LL << false << int(C::Newer);
    // With coarse set, times within 2 s are the same: 101.999999999 against 100 and 99.000000001
    // against 100 are Same, and 103 against 100 is Newer.
    QTest::newRow("FAT: within 2 s") << 5LL << 101LL << 999999999LL << 5LL << 100LL << 0LL << true
                                     << int(C::Same);
    QTest::newRow("FAT: rounded up") << 5LL << 99LL << 1LL << 5LL << 100LL << 0LL << true << int(C::Same);
    QTest::newRow("FAT: 3 s newer") << 5LL << 103LL << 0LL << 5LL << 100LL << 0LL << true << int(C::Newer);
    // 1970 (ostree and reproducible builds give files time 0) becomes 1980-01-01 on FAT and exFAT
    QTest::newRow("FAT: before 1980")
        << 5LL << 1LL << 0LL << 5LL << 315532800LL << 0LL << true << int(C::Same);
    QTest::newRow("FAT: before 1980, first day in local time")
        << 5LL << 0LL << 0LL << 5LL << 315529200LL << 0LL << true << int(C::Same);
    // A destination one day (86400 s) later than the adjusted time is no longer the same, and the
    // source counts as Older.
    QTest::newRow("FAT: before 1980, copied later")
        << 5LL << 1LL << 0LL << 5LL << 315532800LL + 86400 << 0LL << true << int(C::Older);
    // Without the coarse flag, the same pair of times still gives Same.
    QTest::newRow("before 1980, FAT by FUSE")
        << 5LL << 1LL << 0LL << 5LL << 315532800LL << 0LL << false << int(C::Same);
    // A size difference gives Changed whatever the times are.
    QTest::newRow("FAT: size differs")
        << 4LL << 101LL << 0LL << 5LL << 100LL << 0LL << true << int(C::Changed);
}

void TestRobocopy::classify()
{
    QFETCH(qint64, srcSize);
    QFETCH(qint64, srcSec);
    QFETCH(qint64, srcNsec);
    QFETCH(qint64, dstSize);
    QFETCH(qint64, dstSec);
    QFETCH(qint64, dstNsec);
    QFETCH(bool, coarse);
    QFETCH(int, fileClass);
    const auto c = robo::classify(srcSize, {srcSec, srcNsec}, dstSize, {dstSec, dstNsec}, coarse);
    QCOMPARE(int(c), fileClass);
    // Without /XO every class but Same is copied; with /XO, Older is not copied either.
    QCOMPARE(robo::shouldCopy(c, false), c != robo::FileClass::Same);
    QCOMPARE(robo::shouldCopy(c, true), c != robo::FileClass::Same && c != robo::FileClass::Older);
}

void TestRobocopy::patterns_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matches");
    // "*.*" also matches a name that has no dot.
    QTest::newRow("*.* without dot") << "README"
                                     << "*.*" << true;
    QTest::newRow("case ignored") << "A.ZIP"
                                  << "*.zip" << true;
    QTest::newRow("other extension") << "a.zipx"
                                     << "*.zip" << false;
    QTest::newRow("question mark") << "abc"
                                   << "a?c" << true;
    QTest::newRow("star in the middle") << "report-2021.txt"
                                        << "rep*21.t?t" << true;
    QTest::newRow("too short") << "ab"
                               << "a?c" << false;
}

void TestRobocopy::patterns()
{
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    QFETCH(bool, matches);
    QCOMPARE(robo::matchesPatterns(name.toStdString(), {pattern.toStdString()}), matches);
    // An empty pattern list lets every name through.
    QVERIFY(robo::matchesPatterns(name.toStdString(), {}));
}

void TestRobocopy::logText()
{
    QCOMPARE(robo::formatSize(1023), std::string("1023"));
    // Sizes use units of 1024 with a decimal comma: 1536 = 1.5 × 1024 gives "1,50 k", and 3 << 30
    // gives "3,00 g". 3725 s is 1 h 2 min 5 s.
    QCOMPARE(robo::formatSize(1536), std::string("1,50 k"));
    QCOMPARE(robo::formatSize(3ULL << 30), std::string("3,00 g"));
    QCOMPARE(robo::formatDuration(3725), std::string("1:02:05"));
    robo::Summary summary;
    // The columns in order are Insgesamt, Kopiert, Übersprungen, Keine Übereinstimmung, FEHLER and
    // Extras, as the words checked below list them.
    summary.counts[robo::Files] = {10, 4, 5, 0, 1, 2};
    const QString text = QString::fromStdString(robo::formatSummary(summary, 5, 1, 0));
    for (const char *word : {"Insgesamt", "Kopiert", "Übersprungen", "Keine Übereinstimmung", "FEHLER",
                             "Extras", "Verz. :", "Bytes :", "Zeiten :", "Beendet :"}) {
        QVERIFY2(text.contains(QString::fromUtf8(word)), word);
    }
    QCOMPARE(summaryRow(text, "Dateien"), (QList<int>{10, 4, 5, 0, 1, 2}));
    // Two workers that waited a second each in a run of one second.
    const QString overlapped = QString::fromStdString(robo::formatSummary(summary, 1, 2, 0));
    QVERIFY2(overlapped.contains(QRegularExpression("Zeiten : +0:00:01 +0:00:00 +0:00:01 ")),
             qPrintable(overlapped));
    // Copied, extras and failures give the bits 1, 2 and 8; with no mismatch there is no 4. An
    // empty summary gives 0.
    QCOMPARE(robo::exitStatus(summary), 1 | 2 | 8);
    QCOMPARE(robo::exitStatus(robo::Summary{}), 0);
    // The error number is printed in decimal and as eight hex digits, with its text on the
    // following line.
    const std::string error = robo::formatError(0, 13, "Quelldatei öffnen", "/a/b");
    QVERIFY(error.find("FEHLER 13 (0x0000000D) Quelldatei öffnen /a/b\nZugriff verweigert.\n") !=
            std::string::npos);
}

void TestRobocopy::folderCounts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("listOnly");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("present");
    using S = robo::DestinationState;
    QTest::newRow("created") << int(S::Created) << false << int(robo::Copied) << true;
    QTest::newRow("existed") << int(S::Existed) << false << int(robo::Skipped) << true;
    // A folder left uncreated counts as skipped and is not present; one that could not be made
    // counts the same way.
    QTest::newRow("left uncreated (/S)") << int(S::Missing) << false << int(robo::Skipped) << false;
    QTest::newRow("could not be made") << int(S::Failed) << false << int(robo::Skipped) << false;
    // With /L, a missing folder counts as copied but is still not present.
    QTest::newRow("/L: would be made") << int(S::Missing) << true << int(robo::Copied) << false;
    QTest::newRow("/L: existed") << int(S::Existed) << true << int(robo::Skipped) << true;
}

void TestRobocopy::folderCounts()
{
    QFETCH(int, state);
    QFETCH(bool, listOnly);
    QFETCH(int, column);
    QFETCH(bool, present);
    const auto destination = static_cast<robo::DestinationState>(state);
    QCOMPARE(int(robo::folderColumn(destination, listOnly)), column);
    QCOMPARE(robo::destinationPresent(destination), present);
}

void TestRobocopy::firstCopyMirrorsThenNothingToDo()
{
    QTemporaryDir dir;
    const QString src = dir.filePath("Quelle mit Leerzeichen"), dst = dir.filePath("ziel/Docs");
    makeFile(src + "/plain.txt", "plain");
    makeFile(src + "/with blank & amp.txt", "blank", 0600, 1500000000, 1);
    // Names with quotes, umlauts and a leading dash, to show that no argument or quoting of a name
    // is mishandled.
    makeFile(src + QString::fromUtf8("/Ümläut ß/\"quoted\" 'name'"), "umlaut", 0640);
    makeFile(src + "/-rf", "dash", 0755, 1000000000, 0);
    makeFile(src + "/sub/deeper/empty", "", 0444);
    makeFile(src + "/sub/big.bin", QByteArray(3 * 1024 * 1024 + 17, 'x'));
    QVERIFY(QFile::link("../plain.txt", src + "/sub/link"));
    QVERIFY(QFile::link("..", src + "/sub/loop")); // a link back up is copied as a link, never walked
    // The folder's mode is set after its file is made, and snapshot compares folder modes too.
    QCOMPARE(chmod(native(src + "/sub/deeper").constData(), 0750), 0);
    const QString logFile = dir.filePath("prog dir/RoboCopy.dat");
    QVERIFY(QDir().mkpath(QFileInfo(logFile).path()));

    QByteArray output;
    // Status 1: files were copied and nothing else happened.
    QCOMPARE(runProgram(QStringList{src, dst} + sicherungSwitches(logFile), &output), 1);
    QMap<QString, QString> copy = snapshot(dst);
    // The whole snapshots must be equal: type, mode, time, content and link target of every entry.
    QCOMPARE(copy, snapshot(src));
    QFile log(logFile);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY(text.contains("Quelle : " + src + "/"));
    QVERIFY(text.contains("Ziel : " + dst + "/"));
    // 8 files: plain.txt, the blank name, the quoted name, -rf, empty, big.bin and the two links.
    // 4 folders: the root, "Ümläut ß", sub and sub/deeper.
    QCOMPARE(summaryRow(text, "Dateien"), (QList<int>{8, 8, 0, 0, 0, 0}));
    QCOMPARE(summaryRow(text, "Verz."), (QList<int>{4, 4, 0, 0, 0, 0}));
    QVERIFY2(!text.contains("plain.txt"), "/NFL leaves out the file lines");
    // With /TEE the console output is exactly the log.
    QCOMPARE(QString::fromUtf8(output), text); // /TEE

    // The second run finds nothing to do: status 0, and all 8 files skipped.
    QCOMPARE(runProgram(QStringList{src, dst} + sicherungSwitches(logFile), &output), 0);
    QCOMPARE(snapshot(dst), copy);
    QVERIFY(log.seek(0));
    const QString second = QString::fromUtf8(log.readAll());
    QVERIFY2(!second.contains(text.left(text.indexOf("Gestartet"))) || second.size() < text.size() + 200,
             "/LOG replaces the file");
    QCOMPARE(summaryRow(second, "Dateien"), (QList<int>{8, 0, 8, 0, 0, 0}));
}

void TestRobocopy::updatesExtrasAndMismatches()
{
    QTemporaryDir dir;
    const QString src = dir.filePath("s"), dst = dir.filePath("d");
    makeFile(src + "/newer.txt", "new content", 0644, 2000000000);
    makeFile(dst + "/newer.txt", "old", 0644, 1000000000);
    makeFile(src + "/older.txt", "older", 0644, 1000000000);
    makeFile(dst + "/older.txt", "edited in the copy", 0644, 2000000000);
    makeFile(src + "/same.txt", "same", 0644, 1000000000, 5);
    makeFile(dst + "/same.txt", "SAME", 0644, 1000000000, 5); // same size and time: left as it is
    makeFile(dst + "/extra.txt", "only in the copy");
    // A file in the source facing a folder in the copy: a mismatch, and the folder is left as it
    // is.
    makeFile(src + "/clash", "a file here");
    QVERIFY(QDir().mkpath(dst + "/clash/inside"));
    makeFile(dst + "/.robocopy-4194000-3.tmp", "left by a killed run"); // no such process: removed
    makeFile(dst + "/.robocopy-4194000-4.tmp/bild.jpg", ""); // the name probe of a killed run: removed too

    QString out;
    // 1 | 2 | 4: a file copied, an extra in the copy, and a mismatch.
    QCOMPARE(runInProcess({src, dst, "/S", "/XO", "/W:0", "/NJH"}, &out), 1 | 2 | 4);
    // 11 bytes is "new content", so newer.txt was copied; the 18 bytes of "edited in the copy"
    // show /XO left older.txt alone.
    QCOMPARE(QFile(dst + "/newer.txt").size(), 11);
    QCOMPARE(QFile(dst + "/older.txt").size(), 18);
    QCOMPARE(QFile(dst + "/same.txt").size(), 4);
    QVERIFY(QFile::exists(dst + "/extra.txt"));
    QVERIFY(QFileInfo(dst + "/clash").isDir());
    QVERIFY(!QFile::exists(dst + "/.robocopy-4194000-3.tmp"));
    QVERIFY(!QFile::exists(dst + "/.robocopy-4194000-4.tmp"));
    QVERIFY2(!out.contains(".robocopy-"), qPrintable(out));
    // 4 source files; newer.txt copied; older.txt and same.txt skipped; clash a mismatch;
    // extra.txt an extra. The removed temporaries count nowhere.
    QCOMPARE(summaryRow(out, "Dateien"), (QList<int>{4, 1, 2, 1, 0, 1}));
    QVERIFY(out.contains("*EXTRA Datei"));

    // The status keeps 1 | 2 | 4, because clash and extra.txt are still there.
    QCOMPARE(runInProcess({src, dst, "/S", "/W:0", "/NJH"}, &out), 1 | 2 | 4);
    QCOMPARE(QFile(dst + "/older.txt").size(), 5); // without /XO an older source replaces the copy
    QVERIFY(out.contains(QString::fromUtf8("Älter")));
}

void TestRobocopy::levelsAndEmptyFolders_data()
{
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<QStringList>("expected");
    const QStringList top = {"top.txt"};
    const QStringList files = {"sub", "sub/deep", "sub/deep/g.txt", "sub/f.txt", "top.txt"};
    // Without /S or /E only the top folder is copied.
    QTest::newRow("no switch: top level") << QStringList{} << top;
    QTest::newRow("/LEV:1") << QStringList{"/S", "/LEV:1"} << top;
    QTest::newRow("/S: no empty folders") << QStringList{"/S"} << files;
    QTest::newRow("/E: empty folders too")
        << QStringList{"/E"} << QStringList{"empty",    "parent",         "parent/child", "sub",
                                            "sub/deep", "sub/deep/g.txt", "sub/f.txt",    "top.txt"};
    QTest::newRow("/E /LEV:2") << QStringList{"/E", "/LEV:2"}
                               << QStringList{"empty", "parent", "sub", "sub/f.txt", "top.txt"};
    // /L only lists, so the destination stays empty and snapshot of the missing folder gives no
    // keys.
    QTest::newRow("/L changes nothing") << QStringList{"/E", "/L"} << QStringList{};
}

void TestRobocopy::levelsAndEmptyFolders()
{
    QFETCH(QStringList, switches);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    const QString src = dir.filePath("s"), dst = dir.filePath("d");
    makeFile(src + "/top.txt", "t");
    makeFile(src + "/sub/f.txt", "f");
    makeFile(src + "/sub/deep/g.txt", "g");
    QVERIFY(QDir().mkpath(src + "/empty"));
    QVERIFY(QDir().mkpath(src + "/parent/child"));
    // Every row expects status 1, /L included.
    QCOMPARE(runInProcess(QStringList{src, dst, "/W:0"} + switches), 1);
    QCOMPARE(QStringList(snapshot(dst).keys()), expected);
}

void TestRobocopy::unreadableEntriesFailButRestIsCopied()
{
    QTemporaryDir dir;
    QCOMPARE(chmod(native(dir.path()).constData(), 0777), 0); // reachable for "nobody" when run as root
    const QString src = dir.filePath("s"), dst = dir.filePath("d");
    makeFile(src + "/a.txt", "a");
    // An unreadable file, and below it a folder that is closed after its file is made, so
    // inner.txt is never reached.
    makeFile(src + "/secret.txt", "no", 0000);
    makeFile(src + "/closed/inner.txt", "x");
    makeFile(src + "/z/z.txt", "z");
    QCOMPARE(chmod(native(src + "/closed").constData(), 0000), 0);
    QByteArray output;
    // The last argument makes the run drop root, because as root every file would be readable.
    const int status = runProgram({src, dst, "/S", "/R:1", "/W:0", "/NFL"}, &output, dir.path());
    // Opened again, so the temporary directory can be removed.
    chmod(native(src + "/closed").constData(), 0755);
    QVERIFY2(status >= 8, output.constData());
    QVERIFY(QFile::exists(dst + "/a.txt"));
    QVERIFY(QFile::exists(dst + "/z/z.txt"));
    QVERIFY(!QFile::exists(dst + "/secret.txt"));
    // Only a.txt sits at the top of the copy: no hidden temporary file is left for secret.txt.
    QCOMPARE(QDir(dst).entryList(QDir::Hidden | QDir::Files).size(), 1); // no temporary file left behind
    QCOMPARE(output.count("FEHLER 13 (0x0000000D)"), 4); // two tries for the file and for the folder
    QVERIFY(output.contains("Zugriff verweigert."));
    QVERIFY(output.contains("Wiederholungsgrenze"));
    // Files: a.txt, secret.txt and z/z.txt met, two copied, secret.txt failed. Folders: the root,
    // closed and z met, two made, closed failed.
    QCOMPARE(summaryRow(QString::fromUtf8(output), "Dateien"), (QList<int>{3, 2, 0, 0, 1, 0}));
    QCOMPARE(summaryRow(QString::fromUtf8(output), "Verz."), (QList<int>{3, 2, 0, 0, 1, 0}));
}

void TestRobocopy::readOnlyFoldersTakeChanges()
{
    // A read-only source folder has a read-only copy: the next run, as the copy's owner, must still put
    // changed and new files into it, and leave it read-only again.
    QTemporaryDir dir;
    QCOMPARE(chmod(native(dir.path()).constData(), 0777), 0); // reachable for "nobody" when run as root
    const QString src = dir.filePath("s"), dst = dir.filePath("d");
    makeFile(src + "/ro/a.txt", "1");
    makeFile(src + "/ro/sub/b.txt", "2");
    const auto setModes = [&](mode_t mode) {
        for (const QString &folder : {src + "/ro/sub", src + "/ro"}) {
            QCOMPARE(chmod(native(folder).constData(), mode), 0);
        }
    };
    setModes(0555);
    QByteArray output;
    // The first run makes read-only copies of both folders.
    QCOMPARE(runProgram({src, dst, "/S", "/R:1", "/W:0"}, &output, dir.path()), 1);
    // The folders are made writable, so makeFile can change and add files, and read-only again
    // before the second run.
    setModes(0755);
    // A later time and a new size, so a.txt counts as changed.
    makeFile(src + "/ro/a.txt", "changed", 0644, 1600000100);
    makeFile(src + "/ro/new.txt", "new");
    makeFile(src + "/ro/sub/new.txt", "new below");
    setModes(0555);
    QCOMPARE(runProgram({src, dst, "/S", "/R:1", "/W:0"}, &output, dir.path()), 1);
    QVERIFY2(!output.contains(" (0x"), output.constData()); // no error line
    // 4 files: a.txt, new.txt and sub/new.txt copied, sub/b.txt skipped.
    QCOMPARE(summaryRow(QString::fromUtf8(output), "Dateien"), (QList<int>{4, 3, 1, 0, 0, 0}));
    QCOMPARE(snapshot(dst), snapshot(src)); // contents, and the folders' modes and times
    // Writable again, so the temporary directory can be removed.
    setModes(0755);
}

void TestRobocopy::destinationInsideSource()
{
    QTemporaryDir dir;
    const QString src = dir.filePath("s");
    makeFile(src + "/a.txt", "a");
    makeFile(src + "/sub/b.txt", "b");
    QString out;
    // The copy goes into a folder of the source; the walk leaves that folder out and logs it.
    QCOMPARE(runInProcess({src, src + "/backup", "/E", "/W:0"}, &out), 1);
    QVERIFY(QFile::exists(src + "/backup/sub/b.txt"));
    QVERIFY(!QFile::exists(src + "/backup/backup"));
    QVERIFY(out.contains("Ziel in der Quelle"));
    // and again: the copy is still not copied into itself
    QCOMPARE(runInProcess({src, src + "/backup", "/E", "/W:0"}), 0);
    QVERIFY(!QFile::exists(src + "/backup/backup"));
}

void TestRobocopy::sparseFileStaysSparse()
{
    QTemporaryDir dir;
    const QString src = dir.filePath("s"), dst = dir.filePath("d");
    makeFile(src + "/disk.img", "");
    QFile image(src + "/disk.img");
    QVERIFY(image.open(QIODevice::ReadWrite));
    // A 64 MiB file holding only 100000 bytes of data at 40 MiB; the rest is a hole.
    QVERIFY(image.resize(64 << 20));
    QVERIFY(image.seek(40 << 20));
    QVERIFY(image.write(QByteArray(100000, 'd')) == 100000);
    image.close();
    struct stat source {};
    QCOMPARE(stat(native(src + "/disk.img").constData(), &source), 0);
    // st_blocks counts 512-byte blocks; if the allocated space reaches the size, the file system
    // kept no hole.
    if (source.st_blocks * 512 >= source.st_size) {
        QSKIP("this file system keeps no holes");
    }
    QCOMPARE(runProgram({src, dst, "/S", "/NFL"}), 1);
    struct stat copy {};
    QCOMPARE(stat(native(dst + "/disk.img").constData(), &copy), 0);
    QCOMPARE(copy.st_size, source.st_size);
    // The copy may use at most 256 blocks (128 KiB) more than the source.
    QVERIFY2(copy.st_blocks <= source.st_blocks + 256, "the hole is not written out");
    QCOMPARE(snapshot(dst), snapshot(src));
}

// "BILD.jpg", "Bild.JPG" and "bild.jpg" are three files on the source, one name on exFAT: there the first in
// name order is copied and the others fail, run after run, instead of silently replacing it.
void TestRobocopy::namesThatDifferOnlyInCase()
{
    QTemporaryDir dir;
    const QString src = dir.filePath("src");
    makeFile(src + "/BILD.jpg", "first");
    makeFile(src + "/Bild.JPG", "second");
    makeFile(src + "/bild.jpg", "third");
    makeFile(src + QString::fromUtf8("/Ärger.txt"), "capital");
    makeFile(src + QString::fromUtf8("/ärger.txt"), "small");
    makeFile(src + "/SUB/a.txt", "upper folder");
    makeFile(src + "/sub/a.txt", "lower folder");
    makeFile(src + "/other.txt", "other");
    const QString logFile = dir.filePath("RoboCopy.dat");

    // a file system that tells case apart takes every one
    QByteArray output;
    // The plain temporary directory tells case apart and takes all three pictures and both
    // folders.
    QCOMPARE(runProgram(QStringList{src, dir.filePath("apart")} + sicherungSwitches(logFile), &output), 1);
    QCOMPARE(snapshot(dir.filePath("apart")), snapshot(src));

    CaseInsensitiveFolder stick(dir.path());
    if (!stick.ready()) {
        QSKIP(qPrintable("no folder that ignores case: " + stick.why()));
    }
    const QString dst = stick.path() + "/Sicherung";
    // Two runs: the failures are the same each time and nothing gets replaced.
    for (int run = 0; run < 2; ++run) {
        QCOMPARE(runProgram(QStringList{src, dst} + sicherungSwitches(logFile), &output) & 8, 8);
        const QString text = QString::fromUtf8(output);
        // Each name that loses to an earlier one in name order must be reported with its source
        // path.
        for (const char *lost : {"/Bild.JPG", "/bild.jpg", "/ärger.txt", "/sub/"}) {
            QVERIFY2(text.contains("Zielname belegt " + src + QString::fromUtf8(lost)), qPrintable(text));
        }
        QVERIFY(text.contains("derselbe Name wie \"BILD.jpg\""));
        // Index 4 is the FEHLER column: three files lose, and of the folders only sub.
        QCOMPARE(summaryRow(text, "Dateien").value(4), 3);
        QCOMPARE(summaryRow(text, "Verz.").value(4), 1);
        QCOMPARE(QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"BILD.jpg", "other.txt", "SUB", QString::fromUtf8("Ärger.txt")}));
        // Read through names in another case, to show that the folder ignores case and holds the
        // contents of the first names.
        for (const auto &[name, content] :
             {std::pair{"/bild.jpg", "first"}, std::pair{"/ÄRGER.TXT", "capital"},
              std::pair{"/sub/a.txt", "upper folder"}}) {
            QFile file(dst + QString::fromUtf8(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray(content));
        }
    }

    // A link, which exFAT cannot hold, fails once, without waits that could not mend it.
    QVERIFY(QFile::link("other.txt", src + "/link"));
    // /R:1 /W:5 would allow a retry with a wait; the absence of "Warte" shows the link was not
    // retried.
    QVERIFY(runProgram({src, dst, "/S", "/R:1", "/W:5", "/NFL"}, &output) & 8);
    QCOMPARE(output.count("Link anlegen " + QFile::encodeName(src) + "/link"), 1);
    QVERIFY2(!output.contains("Warte"), output.constData());

    // So does a name with a character that exFAT refuses, and the log names the character, not the file
    // system's "Ungültiges Argument" (the kernel) or "Datei oder Verzeichnis nicht gefunden" (exfat-fuse).
    QVERIFY(QFile::remove(src + "/link"));
    makeFile(src + "/Was?.txt", "Frage");
    makeFile(src + "/Termin 10:30/Notiz.txt", "Notiz");
    QVERIFY(runProgram({src, dst, "/S", "/R:1", "/W:5", "/NFL"}, &output) & 8);
    QVERIFY2(output.contains("Zieldatei umbenennen " + QFile::encodeName(src) +
                             "/Was?.txt\n"
                             "Der Zieldatenträger erlaubt das Zeichen \"?\" in Namen nicht"),
             output.constData());
    QVERIFY2(output.contains("Zielverzeichnis anlegen " + QFile::encodeName(dst) +
                             "/Termin 10:30/\n"
                             "Der Zieldatenträger erlaubt das Zeichen \":\" in Namen nicht"),
             output.constData());
    QVERIFY2(!output.contains("Warte"), output.constData());
    QVERIFY(QFile::exists(dst + "/other.txt"));
}

// A file bigger than the target holds (FAT: none of 4 GiB) fails once, without a wait and another try that
// could not mend it, and the rest is copied.
void TestRobocopy::fileTooBigForTheTarget()
{
    QTemporaryDir dir;
    const QString src = dir.filePath("src"), dst = dir.filePath("dst");
    makeFile(src + "/gross.bin", QByteArray(64 * 1024, 'x'));
    makeFile(src + "/klein.txt", "klein");

    // The file system refuses it as it is written: here by a limit on the size of files the process writes.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the child before exec, so only the copier gets the limit.
    process.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_IGN); // a file system says EFBIG without a signal
        // The limit is 16 KiB, so the 64 KiB gross.bin fails while the 5-byte klein.txt fits.
        const rlimit limit{16 * 1024, 16 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    process.start(kRobocopy, {src, dst, "/S", "/R:1", "/W:5", "/NFL"});
    QVERIFY(process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit);
    const QString output = QString::fromUtf8(process.readAll());
    QCOMPARE(process.exitCode() & 8, 8);
    QCOMPARE(output.count("Datei zu groß für das Dateisystem"), 1);
    QVERIFY2(!output.contains("Warte"), qPrintable(output));
    // No partial gross.bin is left in the copy.
    QCOMPARE(QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"klein.txt"});

    // On FAT the copy knows the limit beforehand and writes nothing at all.
    QCOMPARE(common::largestFileOn(0x4d44), std::uint64_t{0xFFFFFFFF});    // vfat
    QCOMPARE(common::largestFileOn(0x2011BAB0), common::kNoFileSizeLimit); // exFAT
    QCOMPARE(common::largestFileOn(0xEF53), common::kNoFileSizeLimit);     // ext4
    robo::CopyFlags flags;
    // A limit of 1000 bytes: gross.bin (65536 bytes) is refused with EFBIG before anything is
    // written, and klein.txt fits.
    flags.largestFile = 1000;
    const int from = open(QFile::encodeName(src).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int to = open(QFile::encodeName(dst).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const robo::CopyResult tooBig = robo::copyFile(from, to, "gross.bin", flags);
    const robo::CopyResult fits = robo::copyFile(from, to, "klein.txt", flags);
    close(from);
    close(to);
    QCOMPARE(tooBig.error, EFBIG);
    QCOMPARE(fits.error, 0);
    QCOMPARE(QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"klein.txt"});
}

// A file written to between the look at it and the end of its read: its copy is neither state and would bear
// the old time, so it is not placed; the copy there before stays. Appended to, and rewritten at its size.
void TestRobocopy::sourceWrittenWhileReadIsNotPlaced()
{
    QTemporaryDir dir;
    const QString src = dir.filePath("src"), dst = dir.filePath("dst");
    makeFile(dst + "/vorher.txt", "die Kopie vom letzten Lauf");
    const int to = open(native(dst).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const char *name : {"neu.txt", "vorher.txt"}) {
        for (const bool sameSize : {false, true}) {
            makeFile(src + "/" + name, "erster Stand");
            const int in = open(native(src + "/" + name).constData(), O_RDWR | O_CLOEXEC);
            // looked is the state before the write below; copyOpenFile is given this old state,
            // while the file itself has changed.
            struct stat looked {};
            QCOMPARE(fstat(in, &looked), 0);
            if (sameSize) { // a new time, or the data, of a file of the same size
                // "ERSTER" overwrites "erster": the same size and a new time.
                QCOMPARE(pwrite(in, "ERSTER", 6, 0), 6);
            } else {
                QCOMPARE(pwrite(in, " und mehr", 9, looked.st_size), 9);
            }

            // Both names and both kinds of change must fail alike. neu.txt has no copy yet;
            // vorher.txt keeps its earlier one.
            const robo::CopyResult changed = robo::copyOpenFile(in, looked, to, name, robo::CopyFlags{});
            QCOMPARE(changed.error, EWOULDBLOCK);
            QCOMPARE(QByteArray(changed.action), QByteArray("Quelle änderte sich beim Kopieren"));
            QStringList left = QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            QCOMPARE(left, QStringList{"vorher.txt"}); // nothing new, no temporary file
            QFile kept(dst + "/vorher.txt");
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray("die Kopie vom letzten Lauf"));
            close(in);
        }
    }
    // looked at again, it is copied as it now is
    const int from = open(native(src).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // copyFile looks at the file afresh, so the last state counts: "erster Stand" with "ERSTER"
    // written over its start.
    QCOMPARE(robo::copyFile(from, to, "neu.txt", robo::CopyFlags{}).error, 0);
    close(from);
    close(to);
    QFile copy(dst + "/neu.txt");
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("ERSTER Stand"));
}

// A stick that is full: the file that does not fit fails once, without a wait and a second try, and what
// still fits is copied.
void TestRobocopy::fullTargetFailsEachFileOnce()
{
    QTemporaryDir dir;
    const QString src = dir.filePath("src");
    QByteArray big(80 << 20, '\0');
    for (qsizetype i = 0; i < big.size(); i += 4096) {
        // Each 4 KiB block gets its block number as its first byte, so no block is all zeros.
        big[i] = char(i >> 12); // no holes, nothing to leave out
    }
    makeFile(src + "/gross.bin", big);
    makeFile(src + "/klein.txt", "klein");
    CaseInsensitiveFolder stick(dir.path()); // an exFAT image of 64 MiB
    if (!stick.ready()) {
        QSKIP(qPrintable("no small file system to fill: " + stick.why()));
    }
    const QString dst = stick.path() + "/Sicherung";

    // Twice: while the big file fills the stick, the small one may not fit either (they are copied side by
    // side); once the big one is gone again, it does.
    const QRegularExpression bigFails("FEHLER 28 \\(0x0000001C\\) [^\\n]*/gross\\.bin\\n");
    for (int run = 0; run < 2; ++run) {
        QByteArray output;
        // /W:1 would show "Warte" before a second try.
        QCOMPARE(runProgram({src, dst, "/S", "/R:1", "/W:1", "/NFL"}, &output) & 8, 8);
        const QString text = QString::fromUtf8(output);
        QCOMPARE(text.count(bigFails), 1);
        QVERIFY2(!text.contains("Warte"), qPrintable(text));
    }
    // No partial gross.bin remains; only the small file is there.
    QCOMPARE(QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"klein.txt"});
}

void TestRobocopy::excludedFolders()
{
    // The backup targets inside the source, named by path (one through a link) and by pattern.
    QTemporaryDir dir;
    const QString src = dir.filePath("s");
    makeFile(src + "/a.txt", "a");
    makeFile(src + "/Sicherung/alt.zip", "zip");
    makeFile(src + "/tief/Kopie/alt.zip", "zip");
    makeFile(src + "/tief/behalten.txt", "b");
    makeFile(src + "/cache/x.tmp", "x");
    // A link outside the source pointing at tief/Kopie; excluding the link's path must exclude the
    // folder it leads to.
    QVERIFY(QFile::link(src + "/tief/Kopie", dir.filePath("kopie-verweis")));
    QByteArray output;
    // The excluded folders: a path with a trailing slash, the link, a name in other case than
    // "cache", and a path that does not exist.
    QCOMPARE(runProgram({src, dir.filePath("d"), "/S", "/W:0", "/XD", src + "/Sicherung/",
                         dir.filePath("kopie-verweis"), "CACHE", dir.filePath("fehlt")},
                        &output),
             1);
    QCOMPARE(snapshot(dir.filePath("d")).keys(), (QStringList{"a.txt", "tief", "tief/behalten.txt"}));
    // Three folders are reported as excluded: Sicherung, Kopie and cache; the missing path adds
    // none.
    QCOMPARE(output.count("ausgeschlossen"), 3);
    // The header repeats the /XD path as it was given, trailing slash included.
    QVERIFY(output.contains("/XD " + native(src) + "/Sicherung/ "));
}

void TestRobocopy::endedBySignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("cleansUp");
    QTest::newRow("SIGTERM") << int(SIGTERM) << true;
    QTest::newRow("SIGINT") << int(SIGINT) << true;
    QTest::newRow("SIGHUP") << int(SIGHUP) << true;
    // SIGKILL cannot be caught, so its temporary file is left for the next run.
    QTest::newRow("SIGKILL: the next run cleans up") << int(SIGKILL) << false;
}

void TestRobocopy::endedBySignal()
{
    // Paused for certain while its first temporary file exists, then ended.
    QFETCH(int, signalNumber);
    QFETCH(bool, cleansUp);
    QTemporaryDir dir;
    const QString src = dir.filePath("s"), dst = dir.filePath("d"), marker = dir.filePath("pausiert");
    makeFile(src + "/a.txt", "a");
    makeFile(src + "/tief/b.txt", "b");
    // A new file is written unnamed and leaves nothing when ended; one that replaces an older copy takes a
    // temporary name, and that is where it pauses.
    makeFile(dst + "/a.txt", "alt");
    QProcess paused;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The paused build is told by this variable where to create the marker once it has paused.
    env.insert("SICHERUNG_PAUSE_MARKER", marker);
    paused.setProcessEnvironment(env);
    paused.start(ROBOCOPY_PAUSED, {src, dst, "/S", "/W:0"});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 20000);
    const auto temporaries = [&dst] {
        QStringList found;
        QDirIterator it(dst, {".robocopy-*"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found << it.next();
        }
        return found;
    };
    // Exactly one temporary file while paused: the one for a.txt, which replaces an older copy.
    QCOMPARE(temporaries().size(), 1);

    QCOMPARE(::kill(static_cast<pid_t>(paused.processId()), signalNumber), 0);
    QVERIFY(paused.waitForFinished(20000));

    QCOMPARE(paused.exitStatus(), QProcess::CrashExit); // ended by that signal, as the caller should see
    // For the catchable signals the program removes its temporary file itself; after SIGKILL it is
    // still there.
    QCOMPARE(temporaries().isEmpty(), cleansUp);
    // the next run removes whatever is left and copies everything
    QCOMPARE(runProgram({src, dst, "/S", "/W:0"}), 1);
    QVERIFY(temporaries().isEmpty());
    QCOMPARE(snapshot(dst).keys(), (QStringList{"a.txt", "tief", "tief/b.txt"}));
}

void TestRobocopy::fatalErrors()
{
    QTemporaryDir dir;
    QByteArray output;
    // Status 16 for a missing source, and the destination is not created, or left empty.
    QCOMPARE(runProgram({dir.filePath("missing"), dir.filePath("d"), "/S"}, &output), 16);
    QVERIFY(output.contains("FEHLER 2 (0x00000002) Quellverzeichnis"));
    QVERIFY(!QFile::exists(dir.filePath("d")) || QDir(dir.filePath("d")).isEmpty());
    QCOMPARE(runProgram({dir.path(), dir.filePath("d"), "/BOGUS"}, &output), 16);
    QVERIFY(output.contains("Unbekannte Option \"/BOGUS\""));
    // Source and destination the same folder: also 16.
    QCOMPARE(runProgram({dir.path(), dir.path(), "/S"}, &output), 16);
    makeFile(dir.filePath("file"), "f");
    makeFile(dir.filePath("s/x"), "x");
    // A destination below a regular file cannot be created: 16, and the log names the step.
    QCOMPARE(runProgram({dir.filePath("s"), dir.filePath("file/d"), "/S"}, &output), 16);
    QVERIFY(output.contains("Zielverzeichnis anlegen"));
}

void TestRobocopy::unwritableLogStillCopies()
{
    QTemporaryDir dir;
    makeFile(dir.filePath("s/a.txt"), "a");
    QString out;
    // the copy is made, the log goes to standard output instead, and the status tells of the failure
    QCOMPARE(runInProcess(
                 {dir.filePath("s"), dir.filePath("d"), "/S", "/LOG:" + dir.filePath("no/dir/x.log")}, &out),
             1 | 8);
    QVERIFY(QFile::exists(dir.filePath("d/a.txt")));
    QVERIFY(out.contains("Protokolldatei"));
    QCOMPARE(summaryRow(out, "Dateien"), (QList<int>{1, 1, 0, 0, 0, 0}));
}

// On a pipe the log's lines reach the reader as they are written: the header before the copy, not with the
// summary at the end.
void TestRobocopy::consoleOutputFlushedAsWritten()
{
    QTemporaryDir dir;
    makeFile(dir.filePath("src/a.txt"), "a");
    makeFile(dir.filePath("src/b/c.txt"), "c");
    const Args args{dir.filePath("src").toStdString(),
                    dir.filePath("dst").toStdString(),
                    "/S",
                    "/TEE",
                    "/NP",
                    "/LOG:" + dir.filePath("log.txt").toStdString()};
    // The output stream writes into FlushNotes, so each flush of the log is recorded.
    FlushNotes notes;
    std::ostream out(&notes);
    std::ostringstream err;
    QCOMPARE(robo::runRobocopy(args, out, err), 1);
    QVERIFY(notes.flushed.size() >= 3);
    const std::string &first = notes.flushed.front();
    // The first flush already holds the header, not yet the summary, and ends at a line break.
    QVERIFY(first.find("Quelle :") != std::string::npos);
    QVERIFY(first.find("Insgesamt") == std::string::npos);
    QCOMPARE(first.back(), '\n');
    QVERIFY(notes.flushed.back().find("Insgesamt") != std::string::npos);
}

void TestRobocopy::progressEndsAtTheTotals_data()
{
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("bytes");
    // The tree: a.txt (1), b/c.txt (22), b/d/e.dat (333), a link, and the destination inside the source.
    QTest::newRow("whole tree") << QStringList{"/S"} << 4 << 356;
    QTest::newRow("top folder only") << QStringList{} << 2 << 1;
    // Two levels add c.txt: 3 files, 1 + 22 = 23 bytes. Excluding d gives the same, and *.dat
    // leaves e.dat alone, 333 bytes.
    QTest::newRow("two levels") << QStringList{"/S", "/LEV:2"} << 3 << 23;
    QTest::newRow("name pattern") << QStringList{"*.dat", "/S"} << 1 << 333;
    QTest::newRow("excluded folder") << QStringList{"/S", "/XD", "d"} << 3 << 23;
}

// The last record counts every selected file as dealt with, of totals that the survey found; the copier's
// own output and log hold no trace of it (/NP).
void TestRobocopy::progressEndsAtTheTotals()
{
    QFETCH(QStringList, switches);
    QFETCH(int, files);
    QFETCH(int, bytes);
    QTemporaryDir dir;
    makeFile(dir.filePath("src/a.txt"), "1");
    makeFile(dir.filePath("src/b/c.txt"), QByteArray(22, 'c'));
    makeFile(dir.filePath("src/b/d/e.dat"), QByteArray(333, 'e'));
    QVERIFY(QFile::link("a.txt", dir.filePath("src/link")));
    // The destination lies inside the source and must not count toward the totals.
    QStringList args{dir.filePath("src"), dir.filePath("src/ziel")};
    args << switches << "/NP"
         << "/TEE"
         << "/LOG:" + dir.filePath("log.txt");
    for (int run = 0; run < 2; ++run) { // the second run has nothing to do: all skipped, still all dealt with
        int fds[2];
        QCOMPARE(pipe2(fds, O_CLOEXEC), 0);
        Args list;
        for (const QString &arg : args) {
            list.push_back(arg.toStdString());
        }
        std::ostringstream out, err;
        // The fourth argument is the descriptor for the progress records.
        const int status = robo::runRobocopy(list, out, err, fds[1]);
        // The write end is closed after the run, so the read loop below ends at end of file.
        close(fds[1]);
        QVERIFY(status < 8);
        QByteArray records;
        char buffer[4096];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
            records.append(buffer, n);
        }
        close(fds[0]);
        // trimmed drops the final newline, so the last element is the last record.
        const QList<QByteArray> lines = records.trimmed().split('\n');
        const std::optional<progress::Record> last = progress::parse(lines.last().toStdString());
        QVERIFY2(last, records.constData());
        QVERIFY(last->totalKnown);
        QCOMPARE(last->filesTotal, std::uint64_t(files));
        QCOMPARE(last->filesDone, std::uint64_t(files));
        QCOMPARE(last->bytesTotal, std::uint64_t(bytes));
        QCOMPARE(last->bytesDone, std::uint64_t(bytes));
        QVERIFY(out.str().find("progress") == std::string::npos);
        QFile log(dir.filePath("log.txt"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray logText = log.readAll();
        QVERIFY(!logText.contains("progress"));
        // No progress text and no percent in the output or the log.
        QVERIFY(!logText.contains('%'));
    }

    // The survey alone (no copy running) finds the same totals by the copy's rules, the destination left out.
    Args list;
    for (const QString &arg : args) {
        list.push_back(arg.toStdString());
    }
    // No argument is taken for an existing folder here; none of these needs it.
    const robo::ParseResult parsed = robo::parseOptions(list, [](const std::string &) { return false; });
    QVERIFY(parsed.error.empty());
    robo::Roots roots;
    roots.source = dir.filePath("src").toStdString();
    roots.destination = dir.filePath("src/ziel").toStdString();
    struct stat destination {};
    // ziel exists after the runs above; its device and inode let the survey recognise and leave it
    // out.
    QCOMPARE(stat(roots.destination.c_str(), &destination), 0);
    roots.destinationDevice = destination.st_dev;
    roots.destinationInode = destination.st_ino;
    roots.excludedNames = parsed.options.excludedDirs; // names only in this table
    // Zero counters: the survey's record must show nothing done.
    const robo::Counters nothingDone;
    int fds[2];
    QCOMPARE(pipe2(fds, O_CLOEXEC), 0);
    std::optional<progress::Record> surveyed;
    {
        // Writes records to fds[1] while it exists. The loop reads until it gets a record with
        // known totals, and the block ends it before the descriptors are closed.
        const robo::CopyProgress progress(fds[1], parsed.options, roots, nothingDone);
        QByteArray pending;
        while (!surveyed) {
            pollfd pfd{fds[0], POLLIN, 0};
            // Each wait is capped at 30 s, so a missing record fails the test instead of hanging
            // it.
            QCOMPARE(poll(&pfd, 1, 30000), 1);
            char buffer[256];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            QVERIFY(n > 0);
            pending.append(buffer, n);
            // Parses each complete line; a partial line stays in pending until the rest of it
            // arrives.
            for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
                const std::optional<progress::Record> r = progress::parse(pending.left(end).toStdString());
                QVERIFY(r);
                if (r->totalKnown) {
                    surveyed = r;
                }
            }
        }
    }
    close(fds[0]);
    close(fds[1]);
    QCOMPARE(surveyed->filesTotal, std::uint64_t(files));
    QCOMPARE(surveyed->bytesTotal, std::uint64_t(bytes));
    QCOMPARE(surveyed->filesDone, std::uint64_t(0));
}

// While the survey runs the totals grow with what the copy has met; they never fall below what is done.
void TestRobocopy::progressRecordCounts()
{
    robo::Summary summary;
    // Done is copied + skipped + mismatch + failed: 4 + 3 + 1 + 1 = 9, and 900 bytes the same way.
    summary.counts[robo::Files] = {10, 4, 3, 1, 1, 0};
    summary.counts[robo::Bytes] = {1000, 400, 300, 100, 100, 0};
    // The survey's 7 and 700 are below the 10 and 1000 already met, so the totals keep the
    // summary's values.
    const progress::Record growing = robo::CopyProgress::record(summary, 7, 700, false);
    QVERIFY(!growing.totalKnown);
    QCOMPARE(growing.filesDone, std::uint64_t(9));
    QCOMPARE(growing.filesTotal, std::uint64_t(10));
    QCOMPARE(growing.bytesDone, std::uint64_t(900));
    QCOMPARE(growing.bytesTotal, std::uint64_t(1000));
    // Once the survey is done, its 50 and 5000 are the totals.
    const progress::Record surveyed = robo::CopyProgress::record(summary, 50, 5000, true);
    QVERIFY(surveyed.totalKnown);
    QCOMPARE(surveyed.filesTotal, std::uint64_t(50));
    QCOMPARE(surveyed.bytesTotal, std::uint64_t(5000));
}

// A lone task runs on the calling thread without a helper; tasks that wait for each other get helpers (two
// that meet only while both run), and every task pushed from a task runs, in a second run of the same queue
// too.
void TestRobocopy::workQueueStartsHelpersForWaitingTasks()
{
    robo::WorkQueue queue;
    std::thread::id ranOn;
    queue.push([&ranOn] { ranOn = std::this_thread::get_id(); });
    // One task with room for four threads: it runs on this thread, and no helper starts.
    queue.run(4);
    QCOMPARE(ranOn, std::this_thread::get_id());
    QCOMPARE(queue.helpersStarted(), std::size_t(0));

    // Two rounds on the same queue, so a finished run must leave it ready for another.
    for (int round = 0; round < 2; ++round) {
        std::mutex mutex;
        std::condition_variable met;
        int arrived = 0;
        std::atomic<int> leaves{0};
        std::atomic<int> metBoth{0};
        // Each meeting waits until both have arrived, so both must run at once; on a single thread
        // the wait times out and metBoth stays below 2.
        const auto meeting = [&] {
            std::unique_lock lock(mutex);
            ++arrived;
            met.notify_all();
            // no timing is measured: the minute only keeps a fault from hanging the test
            if (met.wait_for(lock, std::chrono::minutes(1), [&] { return arrived == 2; })) {
                ++metBoth;
            }
            lock.unlock();
            // Each meeting pushes 50 tasks from inside a task, so 100 must run.
            for (int i = 0; i < 50; ++i) {
                queue.push([&leaves] { ++leaves; });
            }
        };
        // The two meetings are pushed by a running task, not from outside the queue.
        queue.push([&] {
            queue.push(meeting);
            queue.push(meeting);
        });
        queue.run(4);
        QCOMPARE(metBoth.load(), 2);
        QCOMPARE(leaves.load(), 100);
        // At least one helper, because the meetings need two threads at once; at most 3 with a
        // limit of 4.
        QVERIFY(queue.helpersStarted() >= 1 && queue.helpersStarted() <= 3);
    }
}

QTEST_GUILESS_MAIN(TestRobocopy)
#include "tst_robocopy.moc"
