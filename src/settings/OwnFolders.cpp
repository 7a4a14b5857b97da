/*
 * Decides where the program reads and writes its own files. systemFolderFacts gathers whether the
 * effective user may write to the executable's folder, plus the HOME and XDG variables, and falls
 * back to the password database for the home folder. decideOwnFolders turns those facts into an
 * OwnFolders without touching the system, and ownFolders chains the two. For an installed copy,
 * makeUserFolders then creates the files folder and the settings file's folder through
 * makePrivateFolder; a portable copy needs neither, as it writes beside the executable.
 */
#include "settings/OwnFolders.h"

#include "MyTools/PathBytes.h"
#include "settings/ProgramDirectory.h"

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The folder name appended to both XDG bases; its trailing "/" keeps every result ending in one
// slash.
const QString AppFolder = QStringLiteral("sicherung/");

QString withSlash(QString dir)
{
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

// An XDG base folder: the variable when it holds an absolute path, else the default below the home folder.
QString baseFolder(const QString &variable, const QString &home, const QString &belowHome)
{
    // Only an absolute value counts; an empty or relative variable falls to the default, e.g.
    // XDG_STATE_HOME="state" with home "/home/u" gives "/home/u/.local/state/".
    if (variable.startsWith(u'/'))
        return withSlash(variable);
    // An empty home gives "/" as base, so the result stays absolute, e.g. "/.config/".
    return withSlash(home.isEmpty() ? QStringLiteral("/") : home) + belowHome;
}

// Where packages and "make install" put programs; the package manager owns them, whoever may write there.
bool isSystemProgramFolder(const QString &dir)
{
    static const char *const folders[] = {"/usr/bin/",        "/usr/sbin/", "/usr/local/bin/",
                                          "/usr/local/sbin/", "/bin/",      "/sbin/"};
    for (const char *folder : folders) {
        // Exact text match: dir must already carry exactly one trailing "/", as programDirectory
        // gives it; "/usr/bin/tools/" is no match.
        if (dir == QLatin1String(folder))
            return true;
    }
    return false;
}

QString passwordHome()
{
    // sysconf gives -1 when the limit is indeterminate; 16384 bytes is then the buffer size.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    // Any lookup error, a missing entry or a missing home field gives an empty string, which
    // baseFolder then treats as "/".
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr)
        return {};
    return pathFromBytes(found->pw_dir);
}

} // namespace

OwnFolders decideOwnFolders(const QString &executablePath, const FolderFacts &facts)
{
    OwnFolders folders;
    folders.programs = programDirectory(executablePath);
    // Either condition alone makes an installed copy: an unwritable folder, or a system program
    // folder even when it is writable.
    folders.installed = !facts.programFolderWritable || isSystemProgramFolder(folders.programs);
    folders.state = baseFolder(facts.stateHome, facts.home, QStringLiteral(".local/state/")) + AppFolder;
    if (folders.installed) {
        // Installed: files and state share one folder, so creating the files folder also creates
        // the state folder.
        folders.files = folders.state;
        folders.settingsFile = baseFolder(facts.configHome, facts.home, QStringLiteral(".config/")) +
                               AppFolder + QStringLiteral("sicherung.ini");
    } else {
        folders.files = folders.programs;
        // Portable: the settings file sits beside the executable, named after it, and
        // defaultTarget is progdir; an installed copy leaves defaultTarget empty.
        folders.settingsFile = settingsFileFor(executablePath);
        folders.defaultTarget = folders.programs;
    }
    return folders;
}

FolderFacts systemFolderFacts(const QString &programFolder)
{
    FolderFacts facts;
    // Creating a file needs write and search access to the folder; AT_EACCESS asks for the user the
    // program runs as.
    facts.programFolderWritable =
        ::faccessat(AT_FDCWD, pathToBytes(programFolder).constData(), W_OK | X_OK, AT_EACCESS) == 0;
    // A non-empty HOME wins; only an empty or unset one consults the password database.
    facts.home = pathFromBytes(qgetenv("HOME"));
    if (facts.home.isEmpty())
        facts.home = passwordHome();
    facts.configHome = pathFromBytes(qgetenv("XDG_CONFIG_HOME"));
    facts.stateHome = pathFromBytes(qgetenv("XDG_STATE_HOME"));
    return facts;
}

OwnFolders ownFolders(const QString &executablePath)
{
    return decideOwnFolders(executablePath, systemFolderFacts(programDirectory(executablePath)));
}

Result<> makePrivateFolder(const QString &path)
{
    const QByteArray bytes = pathToBytes(path);
    // Each prefix that ends before a "/", then the whole path.
    for (qsizetype end = 1; end <= bytes.size(); ++end) {
        if (end < bytes.size() && bytes[end] != '/')
            continue;
        const QByteArray prefix = bytes.left(end);
        // EEXIST is accepted for any existing entry, folder or not, and existing folders keep
        // their mode; the stat below checks that the final path is a folder.
        if (::mkdir(prefix.constData(), 0700) != 0 && errno != EEXIST)
            return systemFailure(errno);
    }
    struct stat st {};
    // stat follows links, so a link to a folder passes.
    if (::stat(bytes.constData(), &st) != 0)
        return systemFailure(errno);
    if (!S_ISDIR(st.st_mode))
        return systemFailure(ENOTDIR);
    return {};
}

Result<> makeUserFolders(const OwnFolders &folders)
{
    if (!folders.installed)
        return {};
    // Everything up to and including the last "/", which is the settings file's folder.
    const QString settingsFolder = folders.settingsFile.left(folders.settingsFile.lastIndexOf(u'/') + 1);
    for (const QString &folder : {folders.files, settingsFolder}) {
        if (const Result<> made = makePrivateFolder(folder); !made)
            return Failure{
                QStringLiteral("Ordner \"%1\" kann nicht angelegt werden: %2").arg(folder, made.reason())};
    }
    return {};
}
