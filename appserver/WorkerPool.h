#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/DatabaseConfig.h"

class CallCancellation;
class WorkerDatabase;

// The threads that run remote calls, each with its own database session
// (so an appserver opens at most `threads` sessions), fed from a bounded
// queue: when it is full a call is refused at once instead of piling up behind
// a slow database. A job whose client has gone away is dropped unrun, and the
// one running for it is interrupted. Each worker opens its session when it
// starts; one without a session tries again every few seconds while idle, so
// that sessions() tells whether calls can be served without waiting for one.
class WorkerPool {
public:
    struct Sessions {
        int workers = 0;
        int open = 0;     // workers holding a session
        int failing = 0;  // workers whose last attempt to open one failed
        // Every worker can serve a call: for readiness.
        bool available() const { return open == workers; }
    };
    static constexpr std::chrono::milliseconds kSessionRetry{2000};

    struct Job {
        std::function<void(WorkerDatabase&)> run;
        std::function<void()> drop;                      // instead of run, once cancelled before a worker took it
        std::shared_ptr<CallCancellation> cancellation;  // never null
    };

    // sessionLifetime: see WorkerDatabase (zero: no limit).
    WorkerPool(const DatabaseConfig& config, int threads, size_t queueLimit,
               std::chrono::milliseconds sessionLifetime = std::chrono::milliseconds::zero());
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    bool tryPost(Job job);      // false: queue full (of jobs still wanted) or pool stopping
    void stop();                // runs what is queued, then joins the threads
    Sessions sessions() const;  // thread-safe

    // For readiness and metrics; any thread.
    size_t queued();
    size_t queueLimit() const { return m_queueLimit; }
    int busyWorkers() const { return m_busy; }
    int workers() const { return int(m_threads.size()); }

private:
    void work(WorkerDatabase& db);
    bool waitForJob(std::unique_lock<std::mutex>& lock, WorkerDatabase& db);
    std::vector<Job> takeCancelled();  // with m_mutex held

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Job> m_queue;
    size_t m_queueLimit;
    bool m_stopping = false;
    std::vector<std::unique_ptr<WorkerDatabase>> m_databases;  // one per thread, used by it alone
    std::atomic<int> m_busy{0};
    std::vector<std::thread> m_threads;
};
