/*
 * Sets up and inspects the end-to-end tests' world: it copies built programs into a folder, writes
 * files with chosen times, runs programs with a changed environment and a time limit, and checks
 * results with outside tools (diff, unzip, python3 and chown). run and runAsOrdinaryUser share
 * runProcess, and the only difference between them is whether the child drops to user and group
 * 65534 before it starts. runsAsNobody makes that choice from the effective user, so ownerTo must
 * be called on every tree such a child reads or writes. The outside tools are judged by their exit
 * status, and their output comes back as a report.
 */
#include "E2eSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <grp.h>
#include <unistd.h>

namespace e2e {

bool copyPrograms(const QString &dir, const QStringList &names)
{
    // Made first, because QFile::copy does not create missing folders.
    QDir().mkpath(dir);
    for (const QString &name : names) {
        const QString from = QStringLiteral(SICHERUNG_BIN_DIR "/") + name;
        const QString to = dir + QLatin1Char('/') + name;
        // QFile::copy never overwrites, so a program left by an earlier copy is removed first. A
        // failed copy stops the loop at that name, and the names after it are not copied.
        QFile::remove(to);
        if (!QFile::copy(from, to)) {
            return false;
        }
        // The copy takes the built file's permissions, which keeps the programs executable.
        QFile::setPermissions(to, QFileInfo(from).permissions());
    }
    return true;
}

bool writeFile(const QString &path, const QByteArray &content, const QDateTime &mtime)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A file that cannot be opened counts as a failure, and so does a short write. An existing
    // file is truncated.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        return false;
    }
    // The data must reach the file before its time is set, or closing the file would set the time again.
    if (mtime.isValid() && !(file.flush() && file.setFileTime(mtime, QFileDevice::FileModificationTime))) {
        return false;
    }
    return true;
}

namespace {

ProcessResult runProcess(const QString &program, const QStringList &args, const QStringList &extraEnv,
                         int timeoutMs, bool asNobody)
{
    QProcess process;
    if (asNobody) {
        process.setChildProcessModifier([] {
            // Runs in the forked child before exec. The supplementary groups go first and the
            // group before the user, because once the user is 65534 the others can no longer be
            // changed. Any failure ends the child with status 99 before the program runs.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
                ::_exit(99);
            }
        });
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &entry : extraEnv) {
        if (entry.contains(QLatin1Char('='))) {
            // Splits at the first '=' only, so "A=b=c" sets A to "b=c".
            env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        } else {
            env.remove(entry);
        }
    }
    process.setProcessEnvironment(env);
    process.start(program, args);
    ProcessResult result;
    // On a timeout, or when the program never started, the child is killed and reaped. The result
    // keeps exitCode -1 and crashed false, plus whatever the child wrote to standard error.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.err = process.readAllStandardError();
        return result;
    }
    result.crashed = process.exitStatus() != QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

} // namespace

ProcessResult run(const QString &program, const QStringList &args, const QStringList &extraEnv, int timeoutMs)
{
    return runProcess(program, args, extraEnv, timeoutMs, false);
}

bool runsAsNobody()
{
    // Only effective user 0 is switched; any other caller runs as itself.
    return ::geteuid() == 0;
}

ProcessResult runAsOrdinaryUser(const QString &program, const QStringList &args, const QStringList &extraEnv,
                                int timeoutMs)
{
    return runProcess(program, args, extraEnv, timeoutMs, runsAsNobody());
}

bool ownerTo(const QString &path)
{
    if (!runsAsNobody()) {
        return true;
    }
    // Recursive, to the user and group that the child takes on.
    return run(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), path})
               .exitCode == 0;
}

bool sameTree(const QString &a, const QString &b, QString *report)
{
    const ProcessResult r = run(QStringLiteral("diff"), {QStringLiteral("-r"), a, b});
    if (report != nullptr) {
        *report = QString::fromUtf8(r.out + r.err);
    }
    return r.exitCode == 0;
}

bool unzipTestOk(const QString &archive, QString *report)
{
    const ProcessResult r = run(QStringLiteral("unzip"), {QStringLiteral("-t"), archive});
    if (report != nullptr) {
        *report = QString::fromUtf8(r.out + r.err);
    }
    // The status and unzip's summary line must both say the archive is whole.
    return r.exitCode == 0 && r.out.contains("No errors detected");
}

QStringList zipNames(const QString &archive, QString *report)
{
    // testzip reads every entry and returns the first one whose CRC fails. sys.exit with a text
    // prints that text to standard error and exits with status 1.
    static const char script[] = "import sys, zipfile\n"
                                 "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                                 "    bad = z.testzip()\n"
                                 "    if bad is not None:\n"
                                 "        sys.exit('bad entry: ' + bad)\n"
                                 "    for n in z.namelist():\n"
                                 "        print(n)\n";
    // Standard output is forced to UTF-8, so names such as "Über uns & mehr.txt" decode with
    // QString::fromUtf8 below.
    const ProcessResult r =
        run(QStringLiteral("python3"), {QStringLiteral("-c"), QLatin1String(script), archive},
            {QStringLiteral("PYTHONIOENCODING=utf-8")});
    if (r.exitCode != 0) {
        if (report != nullptr) {
            *report = QString::fromUtf8(r.err);
        }
        return {};
    }
    QStringList names = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Sorted, so callers can compare with a sorted list whatever order the archive stores.
    names.sort();
    return names;
}

QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QString text = QString::fromUtf8(file.readAll());
    // One trailing LF is dropped, so "a\nb\n" gives [a, b] with no empty last line. An empty file
    // gives one empty line, and a file that cannot be opened gives no lines.
    if (text.endsWith(QLatin1Char('\n'))) {
        text.chop(1);
    }
    return text.split(QLatin1Char('\n'));
}

} // namespace e2e
