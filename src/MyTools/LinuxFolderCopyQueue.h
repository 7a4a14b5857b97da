// The bounded queue between the walk of the copy into target 2 and the thread that copies its files: the walk
// never waits for it (a full queue means the walk copies the entry itself), so memory stays bounded and
// neither side idles while the other has work.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace foldercopy {

template <typename Job> class JobQueue {
public:
    // batch: the jobs that wake a waiting thread (at most capacity).
    JobQueue(std::size_t capacity, std::size_t batch) : m_capacity(capacity), m_batch(batch) {}

    // False (and job untouched) when the queue is full.
    bool tryPush(Job &job)
    {
        bool wake = false;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_jobs.size() >= m_capacity) {
                return false;
            }
            m_jobs.push_back(std::move(job));
            wake = m_waiting > 0 && m_jobs.size() >= m_batch;
        }
        if (wake) {
            m_ready.notify_one();
        }
        return true;
    }

    // The next job; nothing once the queue is closed and empty. Waits for a batch (or the close) when empty.
    std::optional<Job> pop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_jobs.empty()) {
            ++m_waiting;
            m_ready.wait(lock, [this] { return m_jobs.size() >= m_batch || m_closed; });
            --m_waiting;
        }
        if (m_jobs.empty()) {
            return std::nullopt;
        }
        std::optional<Job> job(std::move(m_jobs.front()));
        m_jobs.pop_front();
        return job;
    }

    // No more jobs come; pop() drains what is there, then returns nothing.
    void close()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
        }
        m_ready.notify_all();
    }

private:
    const std::size_t m_capacity;
    const std::size_t m_batch;
    int m_waiting = 0;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Job> m_jobs;
    bool m_closed = false;
};

} // namespace foldercopy
