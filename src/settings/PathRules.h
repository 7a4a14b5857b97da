// The trailing-separator rules of the directory fields, as pure functions: the window's change handlers and
// the settings read for the headless run apply the same rules to the same texts.
#pragma once

#include <QString>

enum class DirField {
    Source,  // SaveDirectory1 .. SaveDirectory4: a separator whenever the text is not empty
    Target1, // TargetDirectory1: a separator once the text has at least 2 characters
    Target2, // TargetDirectory2: kept as typed or chosen
};

// The text with the platform's separator appended when the field's rule asks for one and the text does not
// already end with it; otherwise the text unchanged.
QString normalizeDirText(DirField field, const QString &text);

inline QString normalizeSourceDir(const QString &text)
{
    return normalizeDirText(DirField::Source, text);
}
inline QString normalizeTarget1Dir(const QString &text)
{
    return normalizeDirText(DirField::Target1, text);
}

// A folder field's text as the run reads it: "~" and "~/..." stand for the home folder, as in a shell, and
// any other text that is not an absolute path names a place in the home folder ("Sicherung", also
// "~anna/..."), where the desktop and the user's services start the program. Taken as it stands, such a text
// would name a folder in whatever folder a terminal was in, and a run would make it there.
QString expandHomeDir(const QString &text, const QString &home);
