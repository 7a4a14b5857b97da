/*
 * Writes embedded companion programs from Qt resources into files of their own.
 * writeMissingToolFiles checks each file name in progdir, and only where nothing exists does
 * writeToolFile copy the resource's bytes into a new executable file through createFileAtomically.
 */
#include "settings/ToolFile.h"

#include "MyTools/AtomicFile.h"
#include "MyTools/PathBytes.h"
#include "common/Companions.h"

#include <QFile>
#include <sys/stat.h>

QString toolResourcePath(const QString &resourceName)
{
    return QStringLiteral(":/RCDATA/") + resourceName;
}

Result<> writeToolFile(const QString &resourceName, const QString &path)
{
    QFile resource(toolResourcePath(resourceName));
    if (!resource.open(QIODevice::ReadOnly))
        return Failure{QStringLiteral("Die eingebettete Ressource \"%1\" fehlt.").arg(resourceName)};
    // The whole resource is read into memory and handed over with mode 0755.
    return createFileAtomically(path, resource.readAll(), 0755);
}

QString toolFileError(const QString &path, const QString &reason)
{
    return QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2").arg(path, reason);
}

Result<> writeMissingToolFiles(const QString &progdir)
{
    static const struct {
        const char *file;
        const char *resource;
    } tools[] = {{companion::ArchiverFile, "WINRAR"}, {companion::CommandProcessorFile, "COMMAND"}};
    for (const auto &tool : tools) {
        const QString path = progdir + QLatin1String(tool.file);
        struct stat st;
        // lstat does not follow links, so any existing entry, even a dangling link, is skipped;
        // any other lstat failure leads to a write attempt.
        if (::lstat(pathToBytes(path).constData(), &st) == 0) {
            continue;
        }
        // The first failure ends the loop, so Cmd.exe is not tried when WinRar.exe could not be
        // written.
        if (const Result<> written = writeToolFile(QLatin1String(tool.resource), path); !written) {
            return Failure{toolFileError(path, written.reason())};
        }
    }
    return {};
}
