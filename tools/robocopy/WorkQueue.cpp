#include "robocopy/WorkQueue.h"

#include <algorithm>
#include <thread>

namespace robo {

void WorkQueue::push(Task task)
{
    {
        const std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void WorkQueue::run(unsigned threads)
{
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < std::max(1U, threads); ++i) {
        helpers.emplace_back([this] { work(); });
    }
    work();
    for (auto &helper : helpers) {
        helper.join();
    }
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
