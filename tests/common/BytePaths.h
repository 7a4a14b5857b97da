// Files and programs reached by byte paths, for tests of names that are not UTF-8. QFile, QDir and QProcess
// take paths and arguments through QFile::encodeName, which puts "?" or U+FFFD in place of such a byte; these
// go through the system calls, and a program gets its arguments from python3, which passes bytes as they are.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QProcess>
#include <QStringDecoder>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bytepaths {

// Creates the folder and the folders above it.
inline bool makePath(const QByteArray &dir)
{
    for (qsizetype slash = dir.indexOf('/', 1);; slash = dir.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? dir : dir.left(slash);
        if (::mkdir(part.constData(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash < 0) {
            return true;
        }
    }
}

// Writes content to path (folders above it created); with a valid mtime, sets the modification time.
inline bool writeFile(const QByteArray &path, const QByteArray &content, const QDateTime &mtime = {},
                      mode_t mode = 0644)
{
    if (!makePath(path.left(path.lastIndexOf('/')))) {
        return false;
    }
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        return false;
    }
    bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    if (ok && mtime.isValid()) {
        const timespec times[2] = {{mtime.toSecsSinceEpoch(), 0}, {mtime.toSecsSinceEpoch(), 0}};
        ok = ::futimens(fd, times) == 0;
    }
    return ::close(fd) == 0 && ok;
}

// The bytes of the file, or "<missing>" when it cannot be read.
inline QByteArray readFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return "<missing>";
    }
    QByteArray content;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        content.append(buffer, n);
    }
    ::close(fd);
    return content;
}

// Removes the tree at dir (QTemporaryDir cannot: it removes by names decoded as UTF-8).
inline void removeTree(const QByteArray &dir)
{
    ::nftw(
        dir.constData(), [](const char *path, const struct stat *, int, FTW *) { return ::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

inline bool exists(const QByteArray &path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

inline bool isValidUtf8(const QByteArray &text)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)QString(decoder.decode(text));
    return !decoder.hasError();
}

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs argv[0] (looked up in PATH) with the rest as its arguments, byte for byte.
inline Run run(const QList<QByteArray> &argv, int timeoutMs = 120000)
{
    QStringList args{QStringLiteral("-c"), QStringLiteral("import os, sys\n"
                                                          "argv = [bytes.fromhex(a) for a in sys.argv[1:]]\n"
                                                          "os.execvp(argv[0], argv)\n")};
    for (const QByteArray &arg : argv) {
        args << QString::fromLatin1(arg.toHex());
    }
    QProcess process;
    process.start(QStringLiteral("python3"), args);
    Run result;
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        result.err = "python3 oder das Programm lief nicht zu Ende: " + process.readAllStandardError();
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Empty when diff -r finds the two trees equal; diff's report otherwise.
inline QByteArray treeDifference(const QByteArray &a, const QByteArray &b)
{
    const Run r = run({"diff", "-r", a, b});
    return r.exitCode == 0 ? QByteArray() : r.out + r.err + (r.out.isEmpty() && r.err.isEmpty() ? "?" : "");
}

// One entry of a ZIP archive as Python's zipfile reads it: the name's stored bytes (from the name zipfile
// decoded, by UTF-8 when the entry claims it, else by code page 437 as the format says), the claim, the
// content.
struct ZipEntry {
    QByteArray name;
    bool utf8Flag = false;
    QByteArray data;
};

// The entries in archive order, after testzip() found every CRC right and zipfile gave no warning; *error
// says why when the list could not be read.
inline QList<ZipEntry> zipEntries(const QByteArray &archive, QByteArray *error)
{
    static const char script[] = "import sys, warnings, zipfile\n"
                                 "warnings.simplefilter('error')\n"
                                 "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                                 "    bad = z.testzip()\n"
                                 "    if bad is not None:\n"
                                 "        sys.exit('bad entry: ' + bad)\n"
                                 "    for i in z.infolist():\n"
                                 "        utf8 = bool(i.flag_bits & 0x800)\n"
                                 "        raw = i.filename.encode('utf-8' if utf8 else 'cp437')\n"
                                 "        print(raw.hex(), int(utf8), z.read(i).hex() or '-')\n";
    const Run r = run({"python3", "-c", script, archive});
    QList<ZipEntry> entries;
    error->clear();
    if (r.exitCode != 0) {
        *error = "zipfile: " + r.err;
        return entries;
    }
    for (const QByteArray &line : r.out.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3) {
            entries.append({QByteArray::fromHex(parts[0]), parts[1] == "1",
                            parts[2] == "-" ? QByteArray() : QByteArray::fromHex(parts[2])});
        }
    }
    return entries;
}

} // namespace bytepaths
