#include "settings/PathRules.h"

#include <QDir>

QString normalizeDirText(DirField field, const QString &text)
{
    const QChar sep = QDir::separator();
    bool wanted = false;
    switch (field) {
    case DirField::Source:
        wanted = !text.isEmpty();
        break;
    case DirField::Target1:
        wanted = text.size() >= 2;
        break;
    case DirField::Target2:
        wanted = false;
        break;
    }
    if (!wanted || text.endsWith(sep))
        return text;
    return text + sep;
}

QString expandHomeDir(const QString &text, const QString &home)
{
    if (text != QLatin1String("~") && !text.startsWith(QLatin1String("~/")))
        return text;
    const QString rest = text.mid(1);
    if (home.endsWith(QLatin1Char('/')))
        return rest.isEmpty() ? home : home + rest.mid(1);
    return home + rest;
}
