// Helpers of the archiver's tests: running WinRar.exe, reading archives back with unzip, 7z and Python's
// zipfile, and comparing an archive with the folder it was made from.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <utime.h>

namespace winrartest {

inline QString exePath()
{
    return QStringLiteral(SICHERUNG_BIN_DIR "/WinRar.exe");
}

struct RunResult {
    int status = -1;
    QString out;
    QString err;
};

// Runs WinRar.exe (or the copy of it at program) with the arguments as they are (no shell); childSetup runs
// in the child before exec.
inline RunResult runExe(const QStringList &args, const std::function<void()> &childSetup = {},
                        const QString &program = exePath())
{
    QProcess process;
    if (childSetup) {
        process.setChildProcessModifier(childSetup);
    }
    process.start(program, args);
    process.waitForFinished(120000);
    RunResult result;
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

struct ZipEntry {
    qint64 size = 0;
    QString sha256;    // empty for entries over 64 MiB
    QByteArray tail;   // last 16 bytes
    qint64 mtime = -1; // extended timestamp; -1 when missing
    uint mode = 0;
    int flags = 0;
    int method = 0;
};

// Entries as Python's zipfile reads them (all content read, so CRCs checked); error set when it fails.
inline QMap<QString, ZipEntry> readWithPython(const QString &archive, QString *error)
{
    QProcess process;
    process.start(QStringLiteral("python3"),
                  {QStringLiteral(SICHERUNG_SOURCE_DIR "/tests/tools/winrar_check.py"), archive});
    process.waitForFinished(300000);
    QMap<QString, ZipEntry> entries;
    if (process.error() == QProcess::FailedToStart) {
        *error = QStringLiteral("python3 fehlt: ") + process.errorString();
        return entries;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("zipfile: ") + QString::fromUtf8(process.readAllStandardError());
        return entries;
    }
    const QJsonArray list = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    for (const QJsonValue &value : list) {
        const QJsonObject object = value.toObject();
        ZipEntry entry;
        entry.size = object[QStringLiteral("size")].toInteger();
        entry.sha256 = object[QStringLiteral("sha256")].toString();
        entry.tail = QByteArray::fromHex(object[QStringLiteral("tail")].toString().toLatin1());
        entry.mtime =
            object[QStringLiteral("mtime")].isNull() ? -1 : object[QStringLiteral("mtime")].toInteger();
        entry.mode = static_cast<uint>(object[QStringLiteral("mode")].toInteger());
        entry.flags = object[QStringLiteral("flags")].toInt();
        entry.method = object[QStringLiteral("method")].toInt();
        entries.insert(object[QStringLiteral("name")].toString(), entry);
    }
    error->clear();
    return entries;
}

// "unzip -t" passes without a warning; the output otherwise (also when unzip is missing: the test command
// installs it, so a missing reader is a failure, never a pass).
inline QString unzipTest(const QString &archive)
{
    QProcess process;
    process.start(QStringLiteral("unzip"), {QStringLiteral("-t"), archive});
    process.waitForFinished(300000);
    if (process.error() == QProcess::FailedToStart) {
        return QStringLiteral("unzip fehlt: ") + process.errorString();
    }
    const QString output =
        QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    const bool ok = process.exitCode() == 0 && output.contains(QStringLiteral("No errors detected")) &&
                    !output.contains(QStringLiteral("warning"), Qt::CaseInsensitive);
    return ok ? QString() : output;
}

// "7z t" passes without a warning; the output otherwise (also when 7z is missing: the test command installs
// it).
inline QString sevenZipTest(const QString &archive)
{
    QProcess process;
    process.start(QStringLiteral("7z"), {QStringLiteral("t"), archive});
    if (!process.waitForFinished(300000)) {
        return QStringLiteral("7z: ") + process.errorString();
    }
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const bool ok = process.exitCode() == 0 && output.contains(QStringLiteral("Everything is Ok")) &&
                    !output.contains(QStringLiteral("WARNING"));
    return ok ? QString() : output;
}

// Bytes that do not compress, the same for the same seed.
inline QByteArray randomBytes(int size, unsigned seed)
{
    std::mt19937 generator(seed);
    QByteArray data(size, '\0');
    for (char &c : data) {
        c = static_cast<char>(generator());
    }
    return data;
}

// Numbered lines of text, which compress well.
inline QByteArray textBytes(int lines)
{
    QByteArray text;
    for (int i = 0; i < lines; ++i) {
        text += "Zeile " + QByteArray::number(i) + " der Sicherung, mit etwas Text darin.\n";
    }
    return text;
}

// A test's temporary folder: the source in src/, the archive at out/Sicherung.zip. Made anew by makeFolder()
// for every test function.
class ArchiveFolder {
protected:
    bool makeFolder()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        return m_dir->isValid() && QDir(m_dir->path()).mkpath(QStringLiteral("out"));
    }
    QString src(const QString &name = {}) const { return m_dir->filePath(QStringLiteral("src/") + name); }
    QString zip() const { return m_dir->filePath(QStringLiteral("out/Sicherung.zip")); }
    QString selection() const { return src() + QStringLiteral("*.*"); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

inline QString sha256Of(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes a file and, when mtime >= 0, sets its modification time (whole seconds).
inline void writeFile(const QString &path, const QByteArray &data, qint64 mtime = -1)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(data);
    }
    file.close();
    if (mtime >= 0) {
        const struct utimbuf times {
            static_cast<time_t>(mtime), static_cast<time_t>(mtime)
        };
        utime(QFile::encodeName(path).constData(), &times);
    }
}

// Compares the archive with the folder: unzip -t and zipfile pass, and the entries are exactly the folder's
// files, links and (when recursing) empty folders, with their bytes, whole-second times and modes. skip names
// files of the folder that must not be archived. Returns an empty text when everything matches.
inline QString compareWithFolder(const QString &archive, const QString &folder, bool recurse,
                                 const QStringList &skip = {})
{
    if (const QString failure = unzipTest(archive); !failure.isEmpty()) {
        return QStringLiteral("unzip -t: ") + failure;
    }
    QString error;
    QMap<QString, ZipEntry> entries = readWithPython(archive, &error);
    if (!error.isEmpty()) {
        return error;
    }
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    recurse ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        QString name = QDir(folder).relativeFilePath(path);
        struct stat st {};
        lstat(QFile::encodeName(path).constData(), &st);
        if (skip.contains(name) ||
            (S_ISDIR(st.st_mode) && (!recurse || !QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden |
                                                                     QDir::System | QDir::NoDotAndDotDot)))) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            name += QLatin1Char('/');
        }
        if (!entries.contains(name)) {
            return QStringLiteral("missing entry ") + name;
        }
        const ZipEntry entry = entries.take(name);
        const QByteArray content = S_ISREG(st.st_mode) ? readAll(path) : QByteArray();
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t length = readlink(QFile::encodeName(path).constData(), target, sizeof target);
            if (entry.sha256 != sha256Of(QByteArray(target, static_cast<int>(length)))) {
                return QStringLiteral("wrong link text in ") + name;
            }
        } else if (entry.sha256 != sha256Of(content)) {
            return QStringLiteral("wrong content in ") + name;
        }
        if (entry.mtime != st.st_mtim.tv_sec || entry.mode != st.st_mode) {
            return QStringLiteral("wrong time or mode in %1: %2 %3 / %4 %5")
                .arg(name)
                .arg(entry.mtime)
                .arg(entry.mode, 0, 8)
                .arg(st.st_mtim.tv_sec)
                .arg(st.st_mode, 0, 8);
        }
    }
    if (!entries.isEmpty()) {
        return QStringLiteral("unexpected entries: ") + entries.keys().join(QLatin1Char(','));
    }
    return {};
}

} // namespace winrartest
