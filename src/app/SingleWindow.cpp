/*
 * Each window start tries to take a file lock for its settings file, and the holder also listens
 * on a local socket beside the lock. A start that finds the lock held connects to that socket,
 * writes a request line and expects "ok\n" back. It retries for up to four seconds, because a
 * window that is closing may still hold the lock without answering. A start that cannot lock for
 * any reason other than another holder opens its window anyway.
 */
#include "SingleWindow.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace {

const QByteArray kShowRequest = "zeigen\n";
const QByteArray kShowAnswer = "ok\n";
constexpr int kAnswerMs = 1000;
constexpr int kStartMs = 4000;
// A Unix socket's path holds at most 107 bytes; a longer one (a settings file deep down, no runtime folder)
// leaves the window without a socket, and a later start is told that it is open.
constexpr qsizetype kMaxSocketPath = 107;

QString withoutLockSuffix(const QString &lockFile)
{
    return lockFile.endsWith(QLatin1String(".lock")) ? lockFile.chopped(5) : lockFile;
}

} // namespace

SingleWindow::SingleWindow(const QString &lockFile, QObject *parent)
    : QObject(parent), m_lock(lockFile), m_lockFile(lockFile)
{
}

SingleWindow::~SingleWindow()
{
    release();
}

QString SingleWindow::windowLockFor(const QString &settingsFile)
{
    return withoutLockSuffix(FileRunLock::lockFileForSettings(settingsFile)) +
           QStringLiteral(".fenster.lock");
}

QString SingleWindow::socketPath() const
{
    return withoutLockSuffix(m_lockFile);
}

SingleWindow::Start SingleWindow::start()
{
    // Tries every 100 ms until 4 s have passed: a holder that exits in the meantime lets claim
    // succeed on a later round.
    const QDeadlineTimer deadline(kStartMs);
    for (;;) {
        switch (claim()) {
        case Claim::Own:
        case Claim::Unavailable:
            return Start::OpenWindow;
        case Claim::Taken:
            if (askFirstToShow()) {
                return Start::ShownByOther;
            }
            break;
        }
        if (deadline.hasExpired()) {
            return Start::Unreachable;
        }
        QThread::msleep(100);
    }
}

void SingleWindow::release()
{
    // The server goes before the lock, so once the lock is free this window no longer answers on
    // its socket.
    m_server.reset();
    m_lock.unlock();
}

SingleWindow::Claim SingleWindow::claim()
{
    if (!m_lock.tryLock()) {
        return m_lock.heldByAnother() ? Claim::Taken : Claim::Unavailable;
    }
    listen();
    return Claim::Own;
}

void SingleWindow::listen()
{
    const QString path = socketPath();
    // The path is measured in UTF-8 bytes; returning here keeps the lock but offers no socket.
    if (path.toUtf8().size() > kMaxSocketPath) {
        return;
    }
    // Whoever held the lock before is gone: a socket left by it answers nobody.
    QLocalServer::removeServer(path);
    m_server = std::make_unique<QLocalServer>();
    // Only the same user may connect.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        m_server.reset();
        return;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                // Any chunk that contains a newline counts as a request; its content is not
                // checked.
                if (client->readAll().contains('\n')) {
                    client->write(kShowAnswer);
                    client->flush();
                    emit showRequested();
                }
            });
        }
    });
}

bool SingleWindow::askFirstToShow()
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(kAnswerMs)) {
        return false;
    }
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(kAnswerMs)) {
        return false;
    }
    QByteArray answer;
    // Reads until a newline arrives or a second passes with nothing new; anything other than
    // exactly "ok\n" counts as no answer.
    while (!answer.contains('\n') && socket.waitForReadyRead(kAnswerMs)) {
        answer += socket.readAll();
    }
    return answer == kShowAnswer;
}
