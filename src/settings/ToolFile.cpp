#include "settings/ToolFile.h"

#include "MyTools/AtomicFile.h"

#include <QFile>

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
