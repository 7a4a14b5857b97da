/*
 * Keeps at most one ConsoleWindow, made by open and destroyed by close, and passes output lines
 * and the close request through to it; show, appendLine and closeRequested do nothing, or answer
 * false, when none is open. Before its first showing, show places the window beside the main
 * window given to setMainWindow by handing the screen, main-window and kept-visible rectangles to
 * ConsoleWindow::placement.
 */
#include "ConsoleWindowOutput.h"

#include "ConsoleWindow.h"

#include <QApplication>
#include <QScreen>

ConsoleWindowOutput::ConsoleWindowOutput() = default;

ConsoleWindowOutput::~ConsoleWindowOutput() = default;

void ConsoleWindowOutput::setMainWindow(QWidget *mainWindow, const QList<QWidget *> &keepVisible)
{
    m_mainWindow = mainWindow;
    // Held as QPointer, so a widget destroyed later is skipped by place instead of read; clearing
    // first makes a second call replace the list, not add to it.
    m_keepVisible.clear();
    for (QWidget *widget : keepVisible)
        m_keepVisible << widget;
}

bool ConsoleWindowOutput::canShow() const
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

void ConsoleWindowOutput::open(const QString &program, const QStringList &arguments)
{
    // Assigning destroys any window still left from an earlier program.
    m_window = std::make_unique<ConsoleWindow>(ConsoleWindow::captionFor(program, arguments));
}

void ConsoleWindowOutput::show(bool minimized)
{
    // A window already visible is not placed again, and one the user has closed stays closed
    // although it still exists until close.
    if (!m_window || m_window->isVisible() || m_window->closeRequested()) {
        return;
    }
    place();
    if (minimized) {
        m_window->showMinimized();
    } else {
        m_window->show();
    }
}

void ConsoleWindowOutput::place()
{
    QWidget *main = m_mainWindow;
    if (!main || !main->isVisible())
        return; // where the window system puts it
    const QScreen *screen = main->screen();
    if (!screen)
        return;
    QRect keep;
    for (const QPointer<QWidget> &widget : std::as_const(m_keepVisible)) {
        if (widget)
            keep |= QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    }
    // The console window's frame is not known before it is shown; the main window's is a close guess.
    const QSize frame = main->frameGeometry().size() - main->size();
    const QRect outer = ConsoleWindow::placement(screen->availableGeometry(), main->frameGeometry(), keep,
                                                 m_window->size() + frame);
    // placement works in outer sizes, so the frame is taken off again for resize; the result may
    // be shorter than the window when nothing fits beside the main window.
    m_window->move(outer.topLeft());
    m_window->resize(outer.size() - frame);
}

void ConsoleWindowOutput::appendLine(const QString &line)
{
    if (m_window) {
        m_window->appendLine(line);
    }
}

bool ConsoleWindowOutput::closeRequested() const
{
    return m_window && m_window->closeRequested();
}

void ConsoleWindowOutput::close()
{
    // Destroying the window also drops its close request: closeRequested answers false until the
    // next open.
    m_window.reset();
}
