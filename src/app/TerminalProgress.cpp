/*
 * Keeps one progress line on the terminal stream and redraws it in place with a carriage return
 * and an erase-to-end-of-line sequence. show redraws only when the text changed. printAbove erases
 * the line, writes the other output on its own line, then redraws. m_drawn tells clear whether
 * anything is on screen to erase.
 */
#include "TerminalProgress.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace {
constexpr int kDefaultWidth = 80;
} // namespace

void TerminalProgress::show(const QString &text)
{
    if (text != m_text) {
        m_text = text;
        draw();
    }
}

void TerminalProgress::printAbove(std::FILE *stream, const QString &line)
{
    clear();
    std::fprintf(stream, "%s\n", line.toUtf8().constData());
    std::fflush(stream);
    draw();
}

void TerminalProgress::clear()
{
    if (m_drawn) {
        std::fputs("\r\033[K", m_terminal);
        std::fflush(m_terminal);
        m_drawn = false;
    }
}

void TerminalProgress::draw()
{
    // A line longer than the terminal would wrap, and the next redraw would start in its second row.
    const QString shown = m_text.left(width() - 1);
    if (shown.isEmpty()) {
        clear();
        return;
    }
    std::fprintf(m_terminal, "\r%s\033[K", shown.toUtf8().constData());
    std::fflush(m_terminal);
    m_drawn = true;
}

int TerminalProgress::width() const
{
    winsize size{};
    // A column count of 0 or 1, or a failed query, falls back to 80. A width of 1 would give draw
    // an empty line.
    if (::ioctl(fileno(m_terminal), TIOCGWINSZ, &size) == 0 && size.ws_col > 1) {
        return size.ws_col;
    }
    return kDefaultWidth;
}
