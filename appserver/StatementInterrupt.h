#pragma once

#include <atomic>
#include <mutex>

// Whether a connection is running a statement, so that another thread can stop
// exactly that statement: a request made while none runs is dropped, and a
// statement that ends clears its request, so the next one starts clean.
class StatementInterrupt {
public:
    // Marks a statement as running for its lifetime.
    class Running {
    public:
        explicit Running(StatementInterrupt& owner) : m_owner(owner) {
            std::lock_guard lock(m_owner.m_mutex);
            m_owner.m_running = true;
            m_owner.m_requested = false;
        }
        ~Running() {
            std::lock_guard lock(m_owner.m_mutex);
            m_owner.m_running = false;
        }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        StatementInterrupt& m_owner;
    };

    // Runs stop() (the engine's own interrupt) while a statement runs; the
    // lock keeps that statement from ending, and the next from starting, meanwhile.
    template <class Stop>
    void request(Stop stop) {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return;
        m_requested = true;
        stop();
    }

    // Whether the running (or last) statement was asked to stop.
    bool requested() const { return m_requested; }

private:
    std::mutex m_mutex;
    bool m_running = false;
    std::atomic<bool> m_requested{false};
};
