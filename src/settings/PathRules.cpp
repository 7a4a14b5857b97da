/*
 * Applies each directory field's trailing-separator rule, and reads a folder text that is not
 * absolute as lying in the home folder.
 */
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
        // A single character stays as typed, e.g. "~"; "ab" becomes "ab/".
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
    if (text.isEmpty() || text.startsWith(QLatin1Char('/')))
        return text;
    const QString base = home.endsWith(QLatin1Char('/')) ? home : home + QLatin1Char('/');
    // "~" gives home exactly as passed, with no slash added; in forRun, normalizeTarget1Dir
    // appends it afterwards.
    if (text == QLatin1String("~"))
        return home;
    // "~/docs" becomes base + "docs"; any other relative text is prefixed whole, e.g. "~anna/x"
    // with home "/home/u" gives "/home/u/~anna/x".
    return base + (text.startsWith(QLatin1String("~/")) ? text.mid(2) : text);
}
