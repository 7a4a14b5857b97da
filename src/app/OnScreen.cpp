#include "OnScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QPoint keptOnScreen(const QRect &available, const QRect &frame)
{
    const auto within = [](int start, int size, int areaStart, int areaSize) {
        return qMax(areaStart, qMin(start, areaStart + areaSize - size));
    };
    return {within(frame.left(), frame.width(), available.left(), available.width()),
            within(frame.top(), frame.height(), available.top(), available.height())};
}

namespace {

// Room for the frame of a window that the window system has not framed yet: the title bars of the common
// desktops are 20 to 40 pixels high, their other edges a few pixels at most; a guess too large only moves
// the window a little further in.
constexpr int kTitleBarGuess = 40;
constexpr int kEdgeGuess = 4;

} // namespace

void keepOnScreen(QWidget &window)
{
    QRect frame = window.frameGeometry();
    if (!window.isVisible()) {
        // not framed yet: the window system puts the frame's corner at the window's place, and the inside
        // below a title bar. Guessed also where a frame is reported (a window made but not yet shown), so
        // that the place is the same whichever way the window came to be shown.
        frame.setSize(window.size() + QSize(2 * kEdgeGuess, kTitleBarGuess + kEdgeGuess));
    }
    const QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen) {
        screen = QGuiApplication::screenAt(frame.topLeft());
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    if (const QPoint place = keptOnScreen(screen->availableGeometry(), frame); place != frame.topLeft()) {
        window.move(place);
    }
}
