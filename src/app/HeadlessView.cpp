#include "HeadlessView.h"

#include "RunProgress.h"
#include "TerminalProgress.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <unistd.h>

namespace {

// Standard output is flushed at most this often while lines come fast, and at least this long after a line:
// a log file or a pipe sees the run as it goes, without a write for each of many thousand lines.
constexpr int kFlushMs = 50;
constexpr unsigned kLinesPerCheck = 32;
constexpr std::size_t kOutputBuffer = 64 * 1024;

} // namespace

HeadlessView::HeadlessView(std::FILE *out, std::FILE *err) : m_out(out), m_err(err)
{
    // A file or a pipe takes the lines in pieces larger than stdio's 4 KiB (they are flushed as above
    // anyway): a million lines are 26 MB. They gather here, not in the stream's buffer: glibc's setvbuf keeps
    // its own size for a buffer it allocates, whatever size it is asked for. A terminal keeps its line
    // buffering: each line shows as it comes.
    m_outIsTerminal = ::isatty(fileno(m_out)) != 0;
    m_pending.reserve(kOutputBuffer);
    m_sinceFlush.start();
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(kFlushMs);
    QObject::connect(&m_flushTimer, &QTimer::timeout, [this] { flushOutput(); });
}

HeadlessView::~HeadlessView()
{
    flushOutput();
}

void HeadlessView::setProgress(RunProgress *progress, TerminalProgress *terminal)
{
    flushOutput(); // what came before goes first
    m_progress = progress;
    m_terminal = terminal;
}

void HeadlessView::appendLog(const QString &line)
{
    m_lastLine = line;
    if (m_terminal != nullptr) {
        m_log.append(line.toUtf8());
        m_terminal->printAbove(m_out, line); // on a terminal the progress line makes way for it
        return;
    }
    // Encoded once, straight behind the output's waiting bytes, and the spool takes them from there: a run
    // may add a million lines.
    const std::size_t start = m_pending.size();
    m_pending.resize(start + static_cast<std::size_t>(m_utf8.requiredSpace(line.size())));
    const char *end = m_utf8.appendToBuffer(m_pending.data() + start, line);
    m_pending.resize(static_cast<std::size_t>(end - m_pending.data()));
    m_log.append(QByteArrayView(m_pending.data() + start, end));
    m_pending.push_back('\n');
    if (m_outIsTerminal || m_pending.size() >= kOutputBuffer) {
        writePending();
    }
    // the clock is read every few lines: a run may add a million
    if (++m_linesSinceCheck >= kLinesPerCheck) {
        m_linesSinceCheck = 0;
        if (m_sinceFlush.elapsed() >= kFlushMs) {
            flushOutput();
            return;
        }
    }
    if (!m_flushTimer.isActive()) {
        m_flushTimer.start(); // the run pumps events while its programs work
    }
}

void HeadlessView::writePending()
{
    std::fwrite(m_pending.data(), 1, m_pending.size(), m_out);
    m_pending.clear();
}

void HeadlessView::flushOutput()
{
    m_flushTimer.stop();
    m_linesSinceCheck = 0;
    writePending();
    std::fflush(m_out);
    m_sinceFlush.restart();
}

void HeadlessView::beginStep(const QString &step)
{
    // The step's program writes to standard error straight away: the lines before it go first, also where
    // both streams go to one file (a cron line's "2>&1", a journal).
    flushOutput();
    if (m_progress != nullptr) {
        m_progress->stepStarted(step);
    }
}

void HeadlessView::processMessages()
{
    flushOutput();
    QCoreApplication::processEvents();
}

void HeadlessView::wait(int ms)
{
    flushOutput();
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(20, deadline.remainingTime())));
    }
}

void HeadlessView::showMessageBox(const QString &text)
{
    // The lines before the box come first, also where both streams go to one place (a journal).
    flushOutput();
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
