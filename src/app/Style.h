// The program's look: the slate-grey style sheet from the resources on top of the Fusion style.
#pragma once

#include <QString>

class MessageBoxes;
class QApplication;

// Resource path of the style "Windows10 SlateGray".
inline const char *const SlateGrayStyleResource = ":/VCLSTYLE/WINDOWSSLATEGRAY";

// Applies the style sheet at resource (Fusion as its base). When it cannot be read, shows an error box
// through messages, leaves the standard look untouched and returns false.
bool applyStyle(QApplication &app, MessageBoxes &messages,
                const QString &resource = QString::fromLatin1(SlateGrayStyleResource));
