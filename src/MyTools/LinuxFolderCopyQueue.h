// The bounded queue between the walk of the copy into target 2 and the thread that copies its files: the walk
// never waits for it (a full queue means the walk does the job itself), so memory stays bounded and neither
// side idles while the other has work. Each job is a batch of files: woken for a single file on a busy
// machine, the other thread would take the walk's processor for that file and sleep again, file after file.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace foldercopy {

template <typename Job> class JobQueue {
public:
    explicit JobQueue(std::size_t capacity) : m_capacity(capacity) {}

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
            wake = m_waiting > 0;
        }
        if (wake) {
            m_ready.notify_one();
        }
        return true;
    }

    // The next job; nothing once the queue is closed and empty.
    std::optional<Job> pop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_waiting;
        m_ready.wait(lock, [this] { return !m_jobs.empty() || m_closed; });
        --m_waiting;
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
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Job> m_jobs;
    int m_waiting = 0;
    bool m_closed = false;
};

} // namespace foldercopy
