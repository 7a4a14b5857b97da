// A question to the file system asked on a thread of its own, for the window: a folder on a share that
// stopped answering makes a stat or a listing wait in the kernel without end, and the window with it. The
// window waits a short while for the answer and goes on without it; the thread is left to finish, or to wait,
// by itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// How long the window waits for the file system before it goes on without an answer: far longer than a
// local disk or a share that answers takes for a stat or a folder's names.
inline constexpr std::chrono::milliseconds kAnswerWait{1000};

template <typename T> class AnswerAside {
public:
    // Starts ask on a thread of its own.
    static std::shared_ptr<AnswerAside> ask(std::function<T()> ask)
    {
        auto answer = std::make_shared<AnswerAside>();
        std::thread([answer, ask = std::move(ask)] {
            T value = ask();
            const std::lock_guard lock(answer->m_mutex);
            answer->m_value = std::move(value);
            answer->m_answered.notify_all();
        }).detach();
        return answer;
    }

    // The answer, once there; waits for it at most wait.
    std::optional<T> waitFor(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(m_mutex);
        m_answered.wait_for(lock, wait, [this] { return m_value.has_value(); });
        return m_value;
    }

    // The answer when it has come, without waiting.
    std::optional<T> now() { return waitFor(std::chrono::milliseconds(0)); }

private:
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::optional<T> m_value;
};

// ask's answer, or none when it has not come within wait.
template <typename T> std::optional<T> answerWithin(std::chrono::milliseconds wait, std::function<T()> ask)
{
    return AnswerAside<T>::ask(std::move(ask))->waitFor(wait);
}
