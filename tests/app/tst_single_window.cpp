// One window per settings file: a second start brings the first window to the front and ends; a window that
// has closed, another settings file or a missing lock folder never keeps a start from opening its window.
#include "MyTools/FileRunLock.h"
#include "app/SingleWindow.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <functional>

class TestSingleWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void secondStartShowsTheFirst();
    void closedWindowLetsTheNextOpen();
    void firstThatDoesNotAnswer();
    void withoutLockFolderTheWindowOpens();
    void lockBesideTheRunLock();

private:
    QString lock(const QString &name) const
    {
        return m_dir->filePath(name + QStringLiteral(".fenster.lock"));
    }
    // start() of a new SingleWindow on another thread, while this one answers as the first window would.
    SingleWindow::Start startElsewhere(const QString &lockFile, const std::function<void()> &meanwhile = {});

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSingleWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

SingleWindow::Start TestSingleWindow::startElsewhere(const QString &lockFile,
                                                     const std::function<void()> &meanwhile)
{
    SingleWindow::Start started{};
    const std::unique_ptr<QThread> thread(
        QThread::create([&started, lockFile] { started = SingleWindow(lockFile).start(); }));
    thread->start();
    if (meanwhile) {
        meanwhile();
    }
    while (!thread->wait(10)) {
        QCoreApplication::processEvents();
    }
    return started;
}

void TestSingleWindow::secondStartShowsTheFirst()
{
    SingleWindow first(lock(QStringLiteral("a")));
    QCOMPARE(first.start(), SingleWindow::Start::OpenWindow);
    QSignalSpy shown(&first, &SingleWindow::showRequested);

    QCOMPARE(startElsewhere(lock(QStringLiteral("a"))), SingleWindow::Start::ShownByOther);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(startElsewhere(lock(QStringLiteral("a"))), SingleWindow::Start::ShownByOther);
    QCOMPARE(shown.size(), 2);

    // another settings file has a window of its own
    SingleWindow other(lock(QStringLiteral("b")));
    QCOMPARE(other.start(), SingleWindow::Start::OpenWindow);
    QCOMPARE(shown.size(), 2);
}

void TestSingleWindow::closedWindowLetsTheNextOpen()
{
    auto first = std::make_unique<SingleWindow>(lock(QStringLiteral("a")));
    QCOMPARE(first->start(), SingleWindow::Start::OpenWindow);
    first->release(); // its window has closed; the process may still be ending
    SingleWindow next(lock(QStringLiteral("a")));
    QCOMPARE(next.start(), SingleWindow::Start::OpenWindow);
    first.reset();
    QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("a.fenster")))); // next's socket stays
}

// A window that holds the file but cannot be reached (its process hangs): the start gives up and says so,
// and once the lock is free it opens its window.
void TestSingleWindow::firstThatDoesNotAnswer()
{
    FileRunLock held(lock(QStringLiteral("a")));
    QVERIFY(held.tryLock());
    QCOMPARE(SingleWindow(lock(QStringLiteral("a"))).start(), SingleWindow::Start::Unreachable);

    const auto closeSoon = [&held] {
        QThread::msleep(500);
        held.unlock();
    };
    QCOMPARE(startElsewhere(lock(QStringLiteral("a")), closeSoon), SingleWindow::Start::OpenWindow);
}

void TestSingleWindow::withoutLockFolderTheWindowOpens()
{
    QVERIFY(QFile(m_dir->filePath(QStringLiteral("datei"))).open(QIODevice::WriteOnly));
    const QString impossible = m_dir->filePath(QStringLiteral("datei/a.fenster.lock"));
    SingleWindow first(impossible);
    QCOMPARE(first.start(), SingleWindow::Start::OpenWindow);
    QCOMPARE(SingleWindow(impossible).start(), SingleWindow::Start::OpenWindow);
}

void TestSingleWindow::lockBesideTheRunLock()
{
    const QString settings = m_dir->filePath(QStringLiteral("profil.ini"));
    const QString runLock = FileRunLock::lockFileForSettings(settings);
    const QString windowLock = SingleWindow::windowLockFor(settings);
    QVERIFY(windowLock.endsWith(QStringLiteral(".fenster.lock")));
    QCOMPARE(windowLock.chopped(13), runLock.chopped(5));
    QVERIFY(SingleWindow::windowLockFor(m_dir->filePath(QStringLiteral("andere.ini"))) != windowLock);
}

QTEST_GUILESS_MAIN(TestSingleWindow)
#include "tst_single_window.moc"
