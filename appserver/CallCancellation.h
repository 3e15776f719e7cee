#pragma once

#include <atomic>
#include <mutex>

class WorkerDatabase;

// Set once the client of a request has gone away, so that the work for it
// stops: a queued request is dropped, a running one has its database
// statement interrupted. cancel() may come from any thread.
class CallCancellation {
public:
    // True when a call was running and has been interrupted. An interrupt
    // that comes before its statement starts is lost, so the caller repeats
    // it while this holds.
    bool cancel();
    bool cancelled() const { return m_cancelled.load(std::memory_order_acquire); }

    // While it lives, a cancel() interrupts what runs on db.
    class Running {
    public:
        Running(CallCancellation& cancellation, WorkerDatabase& db);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        CallCancellation& m_cancellation;
    };

private:
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    WorkerDatabase* m_running = nullptr;
};
