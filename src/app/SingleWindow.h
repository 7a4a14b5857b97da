// One window per settings file. A second start of the window with the same file would show the same settings,
// and whichever window closed last would write its values over the other's; instead it asks the first
// window to come to the front and ends.
#pragma once

#include "MyTools/FileRunLock.h"

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

class SingleWindow : public QObject {
    Q_OBJECT
public:
    // lockFile: the window's lock for one settings file (windowLockFor); its socket lies beside it.
    explicit SingleWindow(const QString &lockFile, QObject *parent = nullptr);
    ~SingleWindow() override;

    // The window's lock file for a settings file, beside the run's (FileRunLock::lockFileForSettings).
    static QString windowLockFor(const QString &settingsFile);

    enum class Start {
        OpenWindow,   // this start shows its window: it holds the file now, or no lock can be had at all
        ShownByOther, // the window that holds the file came to the front; this start ends
        Unreachable,  // another window holds the file and did not answer
    };
    // Takes the settings file, or asks the window that holds it to show itself. A window that is just
    // closing answers no more: its lock is waited for a few seconds.
    Start start();
    // Gives the settings file up once the window has closed (its settings are written then): a start from
    // now on opens a window of its own.
    void release();

signals:
    // A later start asked for the window.
    void showRequested();

private:
    enum class Claim { Own, Taken, Unavailable };
    Claim claim();
    bool askFirstToShow();
    void listen();
    QString socketPath() const;

    FileRunLock m_lock;
    QString m_lockFile;
    std::unique_ptr<QLocalServer> m_server;
};
