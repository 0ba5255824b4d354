#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Runs `release` from a thread of its own once `patience` has passed, unless the watchdog is gone
// first: a test whose interface thread waits on a medium that does not answer (as it once did)
// then fails where it checks fired(), instead of hanging for ever.
class Watchdog
{
public:
    explicit Watchdog(std::function<void()> release,
                      std::chrono::milliseconds patience = std::chrono::seconds(20))
        : m_thread([this, release = std::move(release), patience] {
            std::unique_lock lock(m_mutex);
            if (m_stop.wait_for(lock, patience, [this] { return m_stopped; }))
                return;
            m_fired = true;
            lock.unlock();
            release();
        })
    {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_stop.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    bool fired() const { return m_fired; }

private:
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_stopped = false;
    std::atomic<bool> m_fired = false;
    std::thread m_thread;
};
