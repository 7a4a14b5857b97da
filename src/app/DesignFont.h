// The fonts the windows were designed with, each followed by the Linux fonts closest to it.
#pragma once

#include <QFont>

// family as designed ("Arial Narrow", "Arial", "Tahoma", "Averia"), then its stand-ins; sizes in pixels, so
// that the designed layout holds whatever the screen's resolution.
QFont designFont(const QString &family, int pixels, bool bold = false, bool italic = false);

// A fixed-width font for program output and logs, whose columns must stay aligned.
QFont fixedWidthFont(int pixels);
