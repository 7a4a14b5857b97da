// The German help text that the help window shows until a "Help.txt" replaces it.
#pragma once

#include <QStringList>

// The 40 designed lines, blanks at either end kept, the last one empty.
QStringList builtInHelpText();
