// Faults at every step of a small archive update and of a small folder copy: through the test-only fault
// library each write, fsync, rename and close is made to fail in turn (ENOSPC, EIO), the program is killed
// just before it (SIGKILL, SIGTERM), and for the archiver a write goes through with one byte changed. After
// each: the old archive (or the old copy) is intact, no half file lies under a real name, a failure is
// reported as one, and the next clean run completes and leaves no temporary file.
#include "../tools/tst_winrar_support.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

using namespace winrartest;

namespace {

struct Fault {
    QString op; // write, fsync, rename, close
    long at = 0;
    QString action; // ENOSPC, EIO, SIGKILL, SIGTERM, FLIP

    QString text() const { return QStringLiteral("%1 #%2 %3").arg(op).arg(at).arg(action); }
    int signal() const { return action == "SIGKILL" ? SIGKILL : action == "SIGTERM" ? SIGTERM : 0; }
};

struct Ended {
    int status = -1; // exit status, -1 when killed
    int signal = 0;
    int spawnError = 0; // posix_spawn's or waitpid's error: the program did not run, or was not waited for

    QString text() const
    {
        return spawnError != 0
                   ? QStringLiteral("not run: %1").arg(QString::fromLocal8Bit(strerror(spawnError)))
                   : QStringLiteral("status %1, signal %2").arg(status).arg(signal);
    }
};

// Runs program with args (output to outFile), the fault library loaded and set as the variables say.
Ended spawn(const QString &program, const QStringList &args, const QStringList &faultEnv,
            const QString &outFile)
{
    std::vector<QByteArray> storage{QFile::encodeName(program)};
    for (const QString &arg : args) {
        storage.push_back(arg.toUtf8());
    }
    std::vector<char *> argv;
    for (QByteArray &arg : storage) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<QByteArray> envStorage;
    for (char **e = environ; *e != nullptr; ++e) {
        if (!QByteArray(*e).startsWith("LD_PRELOAD=") && !QByteArray(*e).startsWith("ASAN_OPTIONS=")) {
            envStorage.emplace_back(*e);
        }
    }
    if (!faultEnv.isEmpty()) {
        envStorage.push_back("LD_PRELOAD=" FAULT_SHIM);
        // the fault library comes before the sanitizer's runtime; it only passes calls on
        envStorage.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
    }
    for (const QString &variable : faultEnv) {
        envStorage.push_back(variable.toUtf8());
    }
    std::vector<char *> envp;
    for (QByteArray &variable : envStorage) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out = QFile::encodeName(outFile);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    Ended ended;
    ended.spawnError = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    if (ended.spawnError == 0) {
        int status = 0;
        pid_t waited = -1;
        do {
            waited = waitpid(pid, &status, 0);
        } while (waited < 0 && errno == EINTR);
        ended.spawnError = waited < 0 ? errno : 0;
        ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    return ended;
}

// path relative to root -> content, for every file below root (temporary names apart, listed in temporaries).
QMap<QString, QByteArray> filesBelow(const QString &root, QStringList *temporaries = nullptr)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(root).relativeFilePath(path);
        if (it.fileName().startsWith(QLatin1String(".robocopy-")) && temporaries != nullptr) {
            temporaries->append(name);
            continue;
        }
        files.insert(name, readAll(path));
    }
    return files;
}

} // namespace

class TestFaultInjection : public QObject {
    Q_OBJECT
private slots:
    void init();
    void archiveUpdateSurvivesEveryFault();
    void folderCopySurvivesEveryFault();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Runs once with the library counting; the number of calls of each kind.
    QMap<QString, long> countCalls(const QString &program, const QStringList &args);
    QList<Fault> everyFault(const QMap<QString, long> &counts, bool flips) const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFaultInjection::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QMap<QString, long> TestFaultInjection::countCalls(const QString &program, const QStringList &args)
{
    const QString countsFile = path(QStringLiteral("counts.txt"));
    QFile::remove(countsFile);
    const Ended ended = spawn(program, args, {QStringLiteral("SICHERUNG_FAULT_COUNTS=") + countsFile},
                              path(QStringLiteral("count.out")));
    QMap<QString, long> counts;
    const QStringList fields = QString::fromUtf8(readAll(countsFile)).simplified().split(QLatin1Char(' '));
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        counts[fields[i]] = fields[i + 1].toLong();
    }
    if (ended.status != 0 && ended.status != 1) {
        counts.clear();
    }
    return counts;
}

QList<Fault> TestFaultInjection::everyFault(const QMap<QString, long> &counts, bool flips) const
{
    QList<Fault> faults;
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        for (long k = 1; k <= it.value(); ++k) {
            for (const char *action : {"ENOSPC", "EIO", "SIGKILL", "SIGTERM", "FLIP"}) {
                if (QLatin1String(action) != QLatin1String("FLIP") || (flips && it.key() == "write")) {
                    faults.append({it.key(), k, QLatin1String(action)});
                }
            }
        }
    }
    return faults;
}

void TestFaultInjection::archiveUpdateSurvivesEveryFault()
{
    const QString src = path(QStringLiteral("src/"));
    const QString zip = path(QStringLiteral("out/Sicherung.zip"));
    QDir().mkpath(path(QStringLiteral("out")));
    // a.txt is carried over with data enough that a byte changed in the middle of its copy is a data byte
    writeFile(src + "a.txt", QByteArray("erste Datei\n").repeated(100) + randomBytes(2000, 2), 1600000000);
    writeFile(src + "b.txt", "alter Inhalt\n", 1600000000);
    writeFile(src + "sub/c.txt", "geht weg\n", 1600000000);
    QCOMPARE(runExe({"u", "-r", zip, src + "*.*"}).status, 0);
    const QByteArray old = readAll(zip);
    // The update replaces, adds (more than the writer's 1 MiB buffer) and deletes.
    writeFile(src + "b.txt", "neuer Inhalt\n", 1600000100);
    writeFile(src + "neu.bin", randomBytes(5 << 19, 1), 1600000100);
    QVERIFY(QFile::remove(src + "sub/c.txt"));
    const QStringList args{"u", "-as", "-r", zip, src + "*.*"};

    writeFile(zip, old);
    const QMap<QString, long> counts = countCalls(exePath(), args);
    QVERIFY2(counts.value("write") > 2 && counts.value("fsync") >= 2 && counts.value("rename") == 1,
             qPrintable(QString::fromUtf8(readAll(path("count.out")))));
    qInfo() << "archive update:" << counts;
    int flipsRefused = 0;
    for (const Fault &fault : everyFault(counts, true)) {
        writeFile(zip, old);
        const Ended ended =
            spawn(exePath(), args,
                  {"SICHERUNG_FAULT_OP=" + fault.op, "SICHERUNG_FAULT_AT=" + QString::number(fault.at),
                   "SICHERUNG_FAULT_DO=" + fault.action},
                  path("fault.out"));
        const QString what =
            fault.text() + " (" + ended.text() + "): " + QString::fromUtf8(readAll(path("fault.out")));
        // a program that did not run proves nothing either way
        QVERIFY2(ended.spawnError == 0, qPrintable(what));
        QVERIFY2(ended.signal == 0 || ended.signal == fault.signal(), qPrintable(what));
        const QStringList names = QDir(path("out")).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(names == QStringList{"Sicherung.zip"} ||
                     names == QStringList({"Sicherung.zip", "Sicherung.zip.tmp"}),
                 qPrintable(what + names.join(' ')));
        const bool unchanged = readAll(zip) == old;
        if (ended.status == 0 || ended.status == 1) {
            // success claimed: the new archive is in place and whole, also by the archiver's own test
            const QString mismatch = compareWithFolder(zip, src, true);
            QVERIFY2(mismatch.isEmpty(), qPrintable(what + mismatch));
            QVERIFY2(runExe({"t", zip}).status == 0, qPrintable(what));
        } else if (ended.signal != 0) {
            // killed: the old archive, or the new one when the kill came after it was in place
            QVERIFY2(unchanged || compareWithFolder(zip, src, true).isEmpty(), qPrintable(what));
        } else {
            QVERIFY2(QList<int>({2, 3, 5, 6, 8, 9, 255}).contains(ended.status), qPrintable(what));
            QVERIFY2(unchanged, qPrintable(what));
            flipsRefused += fault.action == "FLIP" && ended.status == 3 ? 1 : 0;
        }
        const RunResult clean = runExe(args);
        QVERIFY2(clean.status == 0, qPrintable(what + clean.err));
        QVERIFY2(QDir(path("out")).entryList(QDir::Files | QDir::Hidden) == QStringList{"Sicherung.zip"},
                 qPrintable(what));
        const QString mismatch = compareWithFolder(zip, src, true);
        QVERIFY2(mismatch.isEmpty(), qPrintable(what + mismatch));
    }
    // the read-back, not luck, kept the changed bytes out
    QVERIFY(flipsRefused > 0);
}

void TestFaultInjection::folderCopySurvivesEveryFault()
{
    const QString src = path(QStringLiteral("src/"));
    const QString dst = path(QStringLiteral("dst/"));
    const QString old = path(QStringLiteral("old/"));
    for (const QString &root : {src, old}) {
        writeFile(root + "gleich.txt", "bleibt\n", 1600000000);
        writeFile(root + "sub/gleich.bin", randomBytes(70000, 2), 1600000000);
    }
    writeFile(old + "anders.txt", "alte Fassung\n", 1600000000);
    writeFile(old + "sub/anders.bin", randomBytes(90000, 3), 1600000000);
    writeFile(src + "anders.txt", "neue Fassung, etwas länger\n", 1600000100);
    writeFile(src + "sub/anders.bin", randomBytes(120000, 4), 1600000100);
    writeFile(src + "neu/neu.txt", "ganz neu\n", 1600000100);
    const QMap<QString, QByteArray> before = filesBelow(old);
    const QMap<QString, QByteArray> after = filesBelow(src);
    const QString program = QStringLiteral(SICHERUNG_BIN_DIR "/robocopy");
    // as the copy step calls it, the log beside the trees; without retries, so that each fault stays a
    // failure
    const QStringList args{src,
                           dst,
                           "/S",
                           "/ZB",
                           "/TEE",
                           "/NP",
                           "/NFL",
                           "/COPY:DAT",
                           "/R:0",
                           "/W:0",
                           "/LOG:" + path("RoboCopy.dat")};
    const auto restore = [&] {
        QDir(dst).removeRecursively();
        for (auto it = before.begin(); it != before.end(); ++it) {
            writeFile(dst + it.key(), it.value(), 1600000000);
        }
    };

    restore();
    const QMap<QString, long> counts = countCalls(program, args);
    QVERIFY2(counts.value("write") > 3 && counts.value("rename") >= 3,
             qPrintable(QString::fromUtf8(readAll(path("count.out")))));
    qInfo() << "folder copy:" << counts;
    for (const Fault &fault : everyFault(counts, false)) {
        restore();
        const Ended ended =
            spawn(program, args,
                  {"SICHERUNG_FAULT_OP=" + fault.op, "SICHERUNG_FAULT_AT=" + QString::number(fault.at),
                   "SICHERUNG_FAULT_DO=" + fault.action},
                  path("fault.out"));
        const QString what =
            fault.text() + " (" + ended.text() + "): " + QString::fromUtf8(readAll(path("fault.out")));
        // a program that did not run proves nothing either way
        QVERIFY2(ended.spawnError == 0, qPrintable(what));
        QVERIFY2(ended.signal == 0 || ended.signal == fault.signal(), qPrintable(what));
        QStringList temporaries;
        const QMap<QString, QByteArray> now = filesBelow(dst, &temporaries);
        for (auto it = now.begin(); it != now.end(); ++it) {
            QVERIFY2(it.value() == after.value(it.key()) ||
                         (before.contains(it.key()) && it.value() == before[it.key()]),
                     qPrintable(what + " half file " + it.key()));
        }
        if (ended.signal == 0 && ended.status < 8) {
            QVERIFY2(now == after && temporaries.isEmpty(), qPrintable(what + " success claimed"));
        }
        QVERIFY2(ended.signal != 0 || ended.status >= 0, qPrintable(what));
        const Ended clean = spawn(program, args, {}, path("clean.out"));
        QVERIFY2(clean.status >= 0 && clean.status < 8,
                 qPrintable(what + " clean run: " + QString::fromUtf8(readAll(path("clean.out")))));
        temporaries.clear();
        QVERIFY2(filesBelow(dst, &temporaries) == after && temporaries.isEmpty(),
                 qPrintable(what + " after the clean run " + temporaries.join(' ')));
    }
}

QTEST_GUILESS_MAIN(TestFaultInjection)
#include "tst_fault_injection.moc"
