#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "db/DatabaseConfig.h"

class CallCancellation;
class WorkerDatabase;

// The threads that run remote calls, each with its own database connection,
// fed from a bounded queue: when it is full a call is refused at once instead
// of piling up behind a slow database. A job whose client has gone away is
// dropped unrun, and the one running for it is interrupted.
class WorkerPool {
public:
    struct Job {
        std::function<void(WorkerDatabase&)> run;
        std::function<void()> drop;                      // instead of run, once cancelled before a worker took it
        std::shared_ptr<CallCancellation> cancellation;  // never null
    };

    WorkerPool(const DatabaseConfig& config, int threads, size_t queueLimit);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    bool tryPost(Job job);  // false: queue full (of jobs still wanted) or pool stopping
    void stop();            // runs what is queued, then joins the threads

    // For readiness and metrics; any thread.
    size_t queued();
    size_t queueLimit() const { return m_queueLimit; }
    int busyWorkers() const { return m_busy; }
    int workers() const { return int(m_threads.size()); }

private:
    void work(int index, DatabaseConfig config);
    std::vector<Job> takeCancelled();  // with m_mutex held

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Job> m_queue;
    size_t m_queueLimit;
    bool m_stopping = false;
    std::atomic<int> m_busy{0};
    std::vector<std::thread> m_threads;
};
