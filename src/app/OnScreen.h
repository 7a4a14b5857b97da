// Where a window goes whose remembered place lies partly or wholly off the screens there are now: a monitor
// unplugged since, or a laptop's screen too low for the place (1366x768 cuts off the main window's buttons at
// its designed place).
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

// The top-left corner for frame (the window with its title bar) on a screen of the given available area:
// frame's own when all of it lies there; otherwise moved just far enough to lie there, and where it is larger
// than the area, to the area's top and left edge, so that the title bar stays within reach.
QPoint keptOnScreen(const QRect &available, const QRect &frame);

// Moves window by keptOnScreen on the screen that holds its centre, or its top-left corner, or else the
// primary screen. Before the window is first shown, its frame is guessed.
void keepOnScreen(QWidget &window);
