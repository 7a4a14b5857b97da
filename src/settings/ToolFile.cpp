#include "settings/ToolFile.h"

#include "MyTools/AtomicFile.h"
#include "common/Companions.h"

#include <QFile>
#include <QFileInfo>

QString toolResourcePath(const QString &resourceName)
{
    return QStringLiteral(":/RCDATA/") + resourceName;
}

bool writeToolFile(const QString &resourceName, const QString &path, QString *error)
{
    QFile resource(toolResourcePath(resourceName));
    if (!resource.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Die eingebettete Ressource \"%1\" fehlt.").arg(resourceName);
        return false;
    }
    return createFileAtomically(path, resource.readAll(), 0755, error);
}

QString toolFileError(const QString &path, const QString &reason)
{
    return QString::asprintf("Datei \"%s\" kann nicht erstellt werden. %s", path.toUtf8().constData(),
                             reason.toUtf8().constData());
}

QString writeMissingToolFiles(const QString &progdir)
{
    static const struct {
        const char *file;
        const char *resource;
    } tools[] = {{companion::ArchiverFile, "WINRAR"}, {companion::CommandProcessorFile, "COMMAND"}};
    for (const auto &tool : tools) {
        const QString path = progdir + QLatin1String(tool.file);
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink()) {
            continue;
        }
        QString error;
        if (!writeToolFile(QLatin1String(tool.resource), path, &error)) {
            return toolFileError(path, error);
        }
    }
    return {};
}
