#include "MemoLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QThread>
#include <system_error>
#include <thread>

namespace {

// A memo takes some microseconds per line: 100,000 lines at once would freeze the window for half a second,
// so they go in by pieces of this many, as long as a slice of this long allows, whenever the window serves
// its events. Small both: on a loaded machine a piece of 500 lines took up to 40 ms, and what the memo left
// waiting goes in during the run's pauses.
constexpr qsizetype Piece = 100;
constexpr qint64 LogSliceMs = 8;

} // namespace

MemoLog::MemoLog(QPlainTextEdit *memo, QObject *parent) : QObject(parent), m_memo(memo)
{
    // Its undo would keep every line a second time, and nobody undoes a run's log.
    m_memo->setUndoRedoEnabled(false);
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] { move(LogSliceMs); });
    // Connected before anyone else: a handler of the memo's change may read the log, the new lines included.
    // Whatever else changes the memo (the user may type into it) leaves the copy behind.
    connect(m_memo, &QPlainTextEdit::textChanged, this, [this] {
        if (m_appending)
            copyNewBlocks();
        else
            m_copyFaithful = false;
    });
}

void MemoLog::clear()
{
    m_pending.clear();
    m_memo->clear();
    m_copy.clear();
    m_copiedBlocks = 0;
    m_copyFaithful = true;
}

void MemoLog::append(const QString &line)
{
    m_pending << line;
    if (!m_timer.isActive() && !m_held)
        m_timer.start();
}

void MemoLog::move(qint64 withinMs)
{
    if (m_held)
        return;
    QElapsedTimer clock;
    clock.start();
    while (!m_pending.isEmpty() && (withinMs < 0 || clock.elapsed() < withinMs)) {
        const qsizetype n = qMin(Piece, m_pending.size());
        // taken first: a handler of the memo's change may read the log again
        const QString lines = m_pending.first(n).join(QLatin1Char('\n'));
        m_pending.remove(0, n);
        const bool nested = m_appending;
        m_appending = true;
        m_memo->appendPlainText(lines);
        m_appending = nested;
    }
    if (m_pending.isEmpty())
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
}

void MemoLog::copyNewBlocks()
{
    // The memo's own blocks: it splits a line at every line or paragraph break it knows, and Copylog.txt
    // has always held the lines as the memo shows them. The first text goes into an empty memo's one block.
    const QTextDocument *doc = m_memo->document();
    if (!m_copyFaithful || doc->isEmpty())
        return;
    for (QTextBlock block = doc->findBlockByNumber(m_copiedBlocks); block.isValid(); block = block.next())
        m_copy.append(block.text().toUtf8());
    m_copiedBlocks = doc->blockCount();
}

void MemoLog::forEachLine(const std::function<void(const QString &)> &take)
{
    forEachLineUtf8([&take](QByteArrayView line) { take(QString::fromUtf8(line)); });
}

void MemoLog::forEachLineUtf8(const std::function<void(QByteArrayView)> &take)
{
    if (QThread::currentThread() != thread()) {
        m_copy.forEachUtf8(take); // work aside, while the window's thread leaves the copy alone
        return;
    }
    move(-1);
    if (m_copyFaithful && !m_held) {
        m_copy.forEachUtf8(take);
        return;
    }
    const QTextDocument *doc = m_memo->document();
    if (doc->isEmpty())
        return;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        take(block.text().toUtf8());
}

QString MemoLog::lastLine()
{
    move(-1);
    const QTextDocument *doc = m_memo->document();
    return doc->isEmpty() ? QString() : doc->lastBlock().text();
}

void MemoLog::runAside(const std::function<void()> &work)
{
    // Lines the memo has not taken yet go in by slices while the window serves its events: at the end of a
    // long run on a slow display they may be many.
    while (!m_pending.isEmpty() && !m_held) {
        move(LogSliceMs);
        QCoreApplication::processEvents();
    }
    if (!m_copyFaithful || m_held) {
        work();
        return;
    }
    m_held = true;
    QEventLoop loop;
    try {
        std::thread worker([&work, &loop] {
            work();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
    } catch (const std::system_error &) {
        work(); // no thread to be had: the window waits, as it always did
    }
    m_held = false;
    if (!m_pending.isEmpty())
        m_timer.start();
}
