/*
 * Decides which backup targets lie inside a source folder and turns them into robocopy switches,
 * WinRar switches and run-log lines. targetsInside resolves the source and each target once
 * through FileSystem and fills an Excluded record. The other functions then compare those resolved
 * strings by plain prefix, so they expect clean absolute paths without a trailing slash. The root
 * "/" is handled apart wherever a slash is appended, since it already ends in one.
 */
#include "Exclusions.h"

#include "MyTools/FileSystem.h"
#include "backup/Quoting.h"

namespace exclusions {

bool liesInside(const QString &path, const QString &folder)
{
    // The root already ends in "/", so any absolute path longer than "/" lies inside it; appending
    // a slash would test for "//".
    if (folder == QLatin1String("/")) {
        return path.size() > 1 && path.startsWith(QLatin1Char('/'));
    }
    // Example: for folder "/a/b" (size 4), "/a/b/c" passes (size 6 > 5, '/' at index 4) while
    // "/a/bc" fails on the 'c' at index 4. The size test demands at least one character after the
    // slash.
    return path.size() > folder.size() + 1 && path.startsWith(folder) &&
           path.at(folder.size()) == QLatin1Char('/');
}

QString pathBelow(const QString &path, const QString &folder)
{
    // The empty-but-not-null result for the folder itself stays apart from the null result for a
    // path outside it.
    if (path == folder) {
        return QLatin1String("");
    }
    if (!liesInside(path, folder)) {
        return {};
    }
    // For the root the path is already the part below it; otherwise cutting off the folder keeps
    // the leading "/", so "/a/b/c" below "/a" gives "/b/c".
    return folder == QLatin1String("/") ? path : path.mid(folder.size());
}

Excluded targetsInside(FileSystem &fs, const QString &sourceText, const QStringList &targetTexts)
{
    Excluded excluded{fs.resolvedPath(sourceText), {}, {}, {}};
    for (const QString &text : targetTexts) {
        if (text.isEmpty()) {
            continue;
        }
        const QString target = fs.resolvedPath(text);
        // A target equal to the source goes only into selfTexts; selfLine reads selfTexts.first(),
        // so it needs at least one entry there.
        if (target == excluded.folder) {
            excluded.selfTexts << text;
        } else if (liesInside(target, excluded.folder) && !excluded.targets.contains(target)) {
            excluded.targets << target;
            excluded.texts << text;
        }
    }
    return excluded;
}

namespace {

QString subfolderPath(const Excluded &excluded, const QString &sub)
{
    // Builds the subfolder path in the same resolved form as the targets: "/x" below the root,
    // "/src/x" elsewhere.
    return excluded.folder == QLatin1String("/") ? QLatin1Char('/') + sub
                                                 : excluded.folder + QLatin1Char('/') + sub;
}

} // namespace

QStringList targetsInsideSubfolder(const Excluded &excluded, const QString &sub)
{
    const QString folder = subfolderPath(excluded, sub);
    QStringList inside;
    for (const QString &target : excluded.targets) {
        // A target equal to the subfolder itself is not listed, since liesInside excludes
        // equality; subfolderIsTarget answers that case.
        if (liesInside(target, folder)) {
            inside << target;
        }
    }
    return inside;
}

bool subfolderIsTarget(const Excluded &excluded, const QString &sub)
{
    return excluded.targets.contains(subfolderPath(excluded, sub));
}

QString copySwitch(const QStringList &targets)
{
    if (targets.isEmpty()) {
        return {};
    }
    QString text = QStringLiteral(" /XD");
    for (const QString &target : targets) {
        // Example: targets "/b" and "/c d" give " /XD /b \"/c d\"".
        text += QLatin1Char(' ') + quoteIfNeeded(target);
    }
    return text;
}

QString archiveSwitches(const QStringList &targets)
{
    QString text;
    for (const QString &target : targets) {
        // The switch and the path are quoted as one argument, so that the archiver gets a single
        // switch even when the path holds blanks.
        text += alwaysQuoted(QLatin1String("-x") + target) + QLatin1Char(' ');
    }
    return text;
}

QString selfLine(int n, const QString &sourceText, const Excluded &excluded)
{
    return QStringLiteral("Verzeichnis %1 \"%2\" ist selbst das Ziel \"%3\" und wird nicht gesichert: seine "
                          "Sicherung läge in ihm und wüchse mit jedem Lauf.")
        .arg(QString::number(n), sourceText, excluded.selfTexts.first());
}

QString insideLine(int n, const QString &sourceText, const Excluded &excluded)
{
    QStringList quoted;
    for (const QString &text : excluded.texts) {
        quoted << QLatin1Char('"') + text + QLatin1Char('"');
    }
    // Example: texts ["/x"] give "das Ziel \"/x\"; es wird"; ["/x", "/y"] give "die Ziele \"/x\"
    // und \"/y\"; sie werden".
    const bool one = quoted.size() == 1;
    return QStringLiteral("Verzeichnis %1 \"%2\" enthält %3 %4; %5 nicht mitgesichert.")
        .arg(QString::number(n), sourceText, one ? QStringLiteral("das Ziel") : QStringLiteral("die Ziele"),
             quoted.join(QLatin1String(" und ")),
             one ? QStringLiteral("es wird") : QStringLiteral("sie werden"));
}

} // namespace exclusions
