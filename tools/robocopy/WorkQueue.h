// The tasks of one tree copy, shared by its worker threads. A task may push further tasks; the work is done
// when no task is left and none is running.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace robo {

class WorkQueue {
public:
    using Task = std::function<void()>;

    // Safe from any thread, also from a running task. The last task pushed is the next one handed out.
    void push(Task task);

    // Runs the tasks with `threads` workers (the calling thread is one of them) and returns when all are
    // done. A task must not throw.
    void run(unsigned threads);

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Task> m_tasks;
    unsigned m_active = 0;
};

} // namespace robo
