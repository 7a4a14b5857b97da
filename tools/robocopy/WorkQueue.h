// The tasks of one tree copy, shared by its worker threads. A task may push further tasks; the work is done
// when no task is left and none is running.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace robo {

class WorkQueue {
public:
    using Task = std::function<void()>;

    // Safe from any thread, also from a running task. The last task pushed is the next one handed out.
    void push(Task task);

    // Runs the tasks with up to `threads` workers (the calling thread is one of them) and returns when all
    // are done. A helper thread is started only once a task waits that no idle worker can take: a copy of
    // one file neither starts nor waits for one. A task must not throw.
    void run(unsigned threads);

    // How many helper threads the last run started.
    std::size_t helpersStarted() const { return m_started; }

private:
    void work();
    void startHelpersAsNeeded(); // with m_mutex held

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Task> m_tasks;
    std::vector<std::thread> m_helpers;
    unsigned m_threads = 0; // 0 while no run is on
    unsigned m_active = 0;
    std::size_t m_started = 0;
};

} // namespace robo
