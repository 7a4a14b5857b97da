/*
 * Runs work on a worker thread while the calling thread loops: serve events, call eachPass, then
 * wait up to kPass for the worker's done flag under the mutex.
 */
#include "MyTools/ServedWait.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr std::chrono::milliseconds kPass{50};

} // namespace

void runServingEvents(const std::function<void()> &work, const std::function<void()> &eachPass)
{
    QCoreApplication *app = QCoreApplication::instance();
    const bool serve = app != nullptr && QThread::currentThread() == app->thread();
    // With nothing to do between passes, work runs on this thread.
    if (!serve && !eachPass) {
        work();
        return;
    }
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread worker([&] {
        work();
        const std::lock_guard lock(mutex);
        done = true;
        finished.notify_one();
    });
    std::unique_lock lock(mutex);
    while (!done) {
        // The lock is released while events and eachPass run, so that the worker can set done
        // meanwhile.
        lock.unlock();
        if (serve) {
            QCoreApplication::processEvents();
        }
        if (eachPass) {
            eachPass();
        }
        lock.lock();
        finished.wait_for(lock, kPass, [&done] { return done; });
    }
    lock.unlock();
    worker.join();
}
