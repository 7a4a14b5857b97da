#include "robocopy/WorkQueue.h"

#include <algorithm>

namespace robo {

void WorkQueue::push(Task task)
{
    {
        const std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        startHelpersAsNeeded();
    }
    m_wake.notify_one();
}

void WorkQueue::startHelpersAsNeeded()
{
    while (m_threads > 0 && m_helpers.size() + 1 < m_threads) {
        const std::size_t idle = m_helpers.size() + 1 - m_active;
        if (m_tasks.size() <= idle) {
            return;
        }
        m_helpers.emplace_back([this] { work(); });
    }
}

void WorkQueue::run(unsigned threads)
{
    {
        const std::lock_guard lock(m_mutex);
        m_threads = std::max(1U, threads);
        startHelpersAsNeeded();
    }
    work();
    // No task runs any more, so none can start a helper now; the helpers need the mutex to return.
    std::vector<std::thread> helpers;
    {
        const std::lock_guard lock(m_mutex);
        m_threads = 0;
        helpers.swap(m_helpers);
    }
    for (auto &helper : helpers) {
        helper.join();
    }
    m_started = helpers.size();
}

void WorkQueue::work()
{
    while (true) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_tasks.empty() || m_active == 0; });
            if (m_tasks.empty()) {
                return;
            }
            task = std::move(m_tasks.back());
            m_tasks.pop_back();
            ++m_active;
        }
        task();
        // what the task holds is released before the worker counts itself idle: that may finish folders
        task = nullptr;
        const std::lock_guard lock(m_mutex);
        if (--m_active == 0 && m_tasks.empty()) {
            m_wake.notify_all();
        }
    }
}

} // namespace robo
