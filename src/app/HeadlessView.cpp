#include "HeadlessView.h"

#include "RunProgress.h"
#include "TerminalProgress.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

HeadlessView::HeadlessView(std::FILE *out, std::FILE *err) : m_out(out), m_err(err) {}

void HeadlessView::setProgress(RunProgress *progress, TerminalProgress *terminal)
{
    m_progress = progress;
    m_terminal = terminal;
}

void HeadlessView::appendLog(const QString &line)
{
    m_log << line;
    // Flushed per line so that a log file or a pipe sees the run as it goes.
    if (m_terminal != nullptr) {
        m_terminal->printAbove(m_out, line);
        return;
    }
    std::fprintf(m_out, "%s\n", line.toUtf8().constData());
    std::fflush(m_out);
}

void HeadlessView::beginStep(const QString &step)
{
    if (m_progress != nullptr) {
        m_progress->stepStarted(step);
    }
}

void HeadlessView::processMessages()
{
    QCoreApplication::processEvents();
}

void HeadlessView::wait(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(20, deadline.remainingTime())));
    }
}

void HeadlessView::showMessageBox(const QString &text)
{
    // A lone CR in a message is a line break for a person reading it.
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (m_terminal != nullptr) {
        m_terminal->printAbove(m_err, shown);
        return;
    }
    std::fprintf(m_err, "%s\n", shown.toUtf8().constData());
    std::fflush(m_err);
}
