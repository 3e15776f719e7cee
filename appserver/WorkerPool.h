#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "db/DatabaseConfig.h"

class WorkerDatabase;

// The threads that run remote calls, each with its own database connection,
// fed from a bounded queue: when it is full a call is refused at once instead
// of piling up behind a slow database.
class WorkerPool {
public:
    using Job = std::function<void(WorkerDatabase&)>;

    WorkerPool(const DatabaseConfig& config, int threads, size_t queueLimit);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    bool tryPost(Job job);  // false: queue full or pool stopping
    void stop();            // runs what is queued, then joins the threads

private:
    void work(int index, DatabaseConfig config);

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Job> m_queue;
    size_t m_queueLimit;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
