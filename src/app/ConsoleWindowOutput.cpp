#include "ConsoleWindowOutput.h"

#include "ConsoleWindow.h"

#include <QApplication>

ConsoleWindowOutput::ConsoleWindowOutput() = default;

ConsoleWindowOutput::~ConsoleWindowOutput() = default;

bool ConsoleWindowOutput::canShow() const
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

void ConsoleWindowOutput::open(const QString &caption)
{
    m_window = std::make_unique<ConsoleWindow>(caption);
}

void ConsoleWindowOutput::show(bool minimized)
{
    if (!m_window || m_window->isVisible() || m_window->closeRequested()) {
        return;
    }
    if (minimized) {
        m_window->showMinimized();
    } else {
        m_window->show();
    }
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
    m_window.reset();
}
