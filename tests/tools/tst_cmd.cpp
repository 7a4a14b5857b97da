// Cmd.exe: reading its command line, finding the program, passing data and exit statuses through, in-process
// and as the built program.
#include "cmd/CommandProcessor.h"
#include "common/CommandLine.h"
#include "common/ProcessProbe.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sstream>

using Args = std::vector<std::string>;
// Lets QTest data columns and QFETCH carry a std::vector<std::string>; addColumn<Args> needs this
// registration.
Q_DECLARE_METATYPE(Args)

namespace {

// The built program from the build's bin folder. runCmd and programEndsWithCmd start this file,
// while the other tests call the library functions in this process.
const QString kCmd = QStringLiteral(SICHERUNG_BIN_DIR "/Cmd.exe");

// Writes a /bin/sh script. With executable false the owner may only read it, so findProgram must
// pass it over. A failed open records the failure and returns from this helper only.
void writeScript(const QString &path, const QByteArray &body, bool executable = true)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    file.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                   : QFile::ReadOwner);
}

// status stays -1 when the process did not end within the wait or did not exit normally, so it
// never equals an expected exit code.
struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// An empty workDir keeps the test's own working directory. PATH is replaced only when path is not
// null, so a folder that does not exist leaves Cmd.exe nothing to find on PATH.
Run runCmd(const QStringList &args, const QString &workDir = {}, const QString &path = {})
{
    QProcess process;
    if (!workDir.isEmpty()) {
        process.setWorkingDirectory(workDir);
    }
    if (!path.isNull()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", path);
        process.setProcessEnvironment(env);
    }
    process.start(kCmd, args);
    Run run;
    // Output is read even after a timeout or crash, so a failing check can still show what was
    // written.
    if (process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit) {
        run.status = process.exitCode();
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

class TestCmd : public QObject {
    Q_OBJECT

private slots:
    void parseRequest_data();
    void parseRequest();
    void lookupOrder();
    void statusInProcess_data();
    void statusInProcess();
    void shellCharactersAreData();
    void bothCallingForms();
    void programsBesideCmdAndInWorkDir();
    void programEndsWithCmd_data();
    void programEndsWithCmd();
};

// /c and /C both work. /k, a missing switch or a blank line give Usage. Several words after the
// switch are taken as they are. A single word is split as a command line, with quotes grouping a
// program path that holds a blank.
void TestCmd::parseRequest_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<int>("kind");
    QTest::addColumn<Args>("command");
    using R = cmdexe::Request;
    QTest::newRow("nothing") << Args{} << int(R::Usage) << Args{};
    QTest::newRow("switch alone") << Args{"/c"} << int(R::Usage) << Args{};
    QTest::newRow("no switch") << Args{"true"} << int(R::Usage) << Args{};
    QTest::newRow("other switch") << Args{"/k", "true"} << int(R::Usage) << Args{};
    QTest::newRow("help") << Args{"/?"} << int(R::Help) << Args{};
    QTest::newRow("empty line") << Args{"/C", "  "} << int(R::Usage) << Args{};
    QTest::newRow("several args kept as they are")
        << Args{"/c", "robocopy", "/a b/S", "\"x\"", "a&b"} << int(R::Run)
        << Args{"robocopy", "/a b/S", "\"x\"", "a&b"};
    QTest::newRow("one arg is a command line")
        << Args{"/C", R"(/p q/WinRar.exe u -r "/z/a b.zip" "/s/d/*.*")"} << int(R::Run)
        << Args{"/p", "q/WinRar.exe", "u", "-r", "/z/a b.zip", "/s/d/*.*"};
    QTest::newRow("one word") << Args{"/c", "true"} << int(R::Run) << Args{"true"};
    QTest::newRow("quoted program path")
        << Args{"/C", R"("/p q/WinRar.exe" u)"} << int(R::Run) << Args{"/p q/WinRar.exe", "u"};
}

void TestCmd::parseRequest()
{
    QFETCH(Args, args);
    QFETCH(int, kind);
    QFETCH(Args, command);
    const cmdexe::Request request = cmdexe::parseRequest(args);
    QCOMPARE(int(request.kind), kind);
    QCOMPARE(request.command, command);
}

// The order is the own folder, then the working directory, then PATH. tool is in all three and
// comes from own. local is only in work and comes back as ./local. plain in own cannot be run, so
// PATH's copy wins once /nonexistent is passed over. A name with a slash is taken as it is, and a
// folder gives an empty result.
void TestCmd::lookupOrder()
{
    QTemporaryDir dir;
    const QString own = dir.filePath("own"), work = dir.filePath("work"), onPath = dir.filePath("path");
    for (const QString &d : {own, work, onPath}) {
        QVERIFY(QDir().mkpath(d));
    }
    writeScript(own + "/tool", "exit 0");
    writeScript(work + "/tool", "exit 0");
    writeScript(onPath + "/tool", "exit 0");
    writeScript(own + "/plain", "exit 0", false); // not executable: skipped
    writeScript(onPath + "/plain", "exit 0");
    writeScript(work + "/local", "exit 0");
    // findProgram looks in the process's current directory, so the test switches into work and
    // back.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work));
    const std::string ownDir = own.toStdString(), path = "/nonexistent:" + onPath.toStdString();
    QCOMPARE(cmdexe::findProgram("tool", ownDir, path), own.toStdString() + "/tool");
    QCOMPARE(cmdexe::findProgram("local", ownDir, path), std::string("./local"));
    QCOMPARE(cmdexe::findProgram("plain", ownDir, path), onPath.toStdString() + "/plain");
    QCOMPARE(cmdexe::findProgram("missing", ownDir, path), std::string());
    QCOMPARE(cmdexe::findProgram(work.toStdString() + "/tool", "", ""), work.toStdString() + "/tool");
    QCOMPARE(cmdexe::findProgram(own.toStdString(), "", ""), std::string()); // a folder is no program
    QVERIFY(QDir::setCurrent(previous));
}

// The expected statuses are the program's own, 128 plus the signal number after a signal (SIGTERM
// 15 gives 143), 127 when nothing was found, and 1 for a wrong call.
void TestCmd::statusInProcess_data()
{
    QTest::addColumn<Args>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("success") << Args{"/c", "true"} << 0 << "";
    QTest::newRow("status passed on") << Args{"/c", "sh", "-c", "exit 7"} << 7 << "";
    QTest::newRow("status from a command line") << Args{"/C", R"(sh -c "exit 42")"} << 42 << "";
    QTest::newRow("killed by a signal") << Args{"/c", "sh", "-c", "kill -TERM $$"} << 128 + 15 << "";
    QTest::newRow("unknown program") << Args{"/c", "no-such-program-xyz", "a"} << 127
                                     << "\"no-such-program-xyz\" wurde nicht gefunden";
    QTest::newRow("missing path") << Args{"/c", "/no/such/prog"} << 127 << "nicht gefunden";
    QTest::newRow("missing /c") << Args{"true"} << 1 << "Aufruf: Cmd.exe /c";
}

void TestCmd::statusInProcess()
{
    QFETCH(Args, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    std::ostringstream out, err;
    // An empty own folder leaves only the working directory and PATH. For an empty message the
    // contains check always passes, so the next comparison is what shows nothing reached err.
    QCOMPARE(cmdexe::runCommandProcessor(args, "", out, err), status);
    QVERIFY2(QString::fromStdString(err.str()).contains(message), err.str().c_str());
    QCOMPARE(err.str().empty(), message.isEmpty());
}

// The name holds characters a shell would act on. printf brackets each argument it gets, so the
// output shows each argument arrived whole and $HOME was not expanded.
void TestCmd::shellCharactersAreData()
{
    QTemporaryDir dir;
    const std::string name = dir.filePath("a & rm -rf x; echo $HOME `id` > y | z \"q\" %P%").toStdString();
    // as the console capture calls it: one command line, quoted by the run's quoting function
    const std::string line = cmdline::joinCommandLine({"printf", "[%s]\\n", name, "c;d", "$HOME"});
    Run run = runCmd({"/C", QString::fromStdString(line)});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QByteArray("[" + QByteArray::fromStdString(name) + "]\n[c;d]\n[$HOME]\n"));
    // as the program runner calls it: the arguments one by one
    run = runCmd({"/c", "touch", QString::fromStdString(name)});
    QCOMPARE(run.status, 0);
    QVERIFY(QFile::exists(QString::fromStdString(name)));
    // There is only one file. Had a shell run the name, a redirection such as > y in it would have
    // left a second file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 1);
}

// Standard output and error stay apart, and the status goes through in both forms. No arguments at
// all give status 1 and the usage text.
void TestCmd::bothCallingForms()
{
    Run run = runCmd({"/c", "sh", "-c", "echo out; echo err >&2; exit 3"});
    QCOMPARE(run.status, 3);
    QCOMPARE(run.out, QByteArray("out\n"));
    QCOMPARE(run.err, QByteArray("err\n"));
    run = runCmd({"/C", R"(sh -c "exit 5")"});
    QCOMPARE(run.status, 5);
    run = runCmd({"/c", "no-such-program-xyz"});
    QCOMPARE(run.status, 127);
    QVERIFY(run.err.contains("nicht gefunden"));
    run = runCmd({});
    QCOMPARE(run.status, 1);
    QVERIFY(run.err.contains("Aufruf"));
}

void TestCmd::programsBesideCmdAndInWorkDir()
{
    QTemporaryDir dir;
    writeScript(dir.filePath("hello-here"), "echo here");
    // robocopy lies beside Cmd.exe; PATH does not lead to it. Without arguments it reports a fatal error.
    Run run = runCmd({"/c", "robocopy"}, dir.path(), dir.filePath("empty-path"));
    QCOMPARE(run.status, 16);
    QVERIFY(run.err.contains("Kein Quellverzeichnis"));
    // hello-here lies only in the working directory and is found there, though PATH leads nowhere.
    run = runCmd({"/C", "hello-here"}, dir.path(), dir.filePath("empty-path"));
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QByteArray("here\n"));
}

// For SIGKILL, Cmd.exe cannot act on the signal itself, so only the SIGTERM the program records
// and its end are checked.
void TestCmd::programEndsWithCmd_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("cmdWaits"); // Cmd.exe waits for the program and passes its status on
    QTest::newRow("terminated: passed on") << int(SIGTERM) << true;
    QTest::newRow("interrupted: passed on") << int(SIGINT) << true;
    QTest::newRow("hung up: passed on") << int(SIGHUP) << true;
    QTest::newRow("killed: the program gets SIGTERM") << int(SIGKILL) << false;
}

// The signal goes to Cmd.exe alone, never to the program. So the number the program records in the
// .signal file must have come through Cmd.exe.
void TestCmd::programEndsWithCmd()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, cmdWaits);
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("pid");
    QProcess cmd;
    cmd.start(kCmd, {"/c", SVCHELPER, "await-signal", pidFile});
    QVERIFY(cmd.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile), 20000); // the program runs and waits
    // value(0) gives 0 when no id could be read, which the next check rejects.
    const pid_t program = processprobe::readPids(pidFile).value(0);
    QVERIFY(program > 0);

    QCOMPARE(::kill(static_cast<pid_t>(cmd.processId()), signalNumber), 0);

    QVERIFY(cmd.waitForFinished(20000));
    if (cmdWaits) {
        QCOMPARE(cmd.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cmd.exitCode(), 3); // the program's own status: it ended first
        QVERIFY(!processprobe::alive(program));
    }
    // Polled, since when cmdWaits is false nothing above waited for the program to record its
    // signal.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile + ".signal"), 20000);
    QCOMPARE(processprobe::readPids(pidFile + ".signal"), QList<pid_t>{cmdWaits ? signalNumber : SIGTERM});
    QTRY_VERIFY_WITH_TIMEOUT(!processprobe::alive(program), 20000);
}

// QProcess needs a QCoreApplication but no GUI.
QTEST_GUILESS_MAIN(TestCmd)
#include "tst_cmd.moc"
