#include "appserver/WorkerPool.h"

#include "appserver/CallCancellation.h"
#include "appserver/WorkerDatabase.h"

#include <QString>

namespace {

bool isCancelled(const WorkerPool::Job& job) { return job.cancellation->cancelled(); }

struct BusyCount {
    explicit BusyCount(std::atomic<int>& count) : count(count) { ++count; }
    ~BusyCount() { --count; }
    std::atomic<int>& count;
};

}  // namespace

WorkerPool::WorkerPool(const DatabaseConfig& config, int threads, size_t queueLimit) : m_queueLimit(queueLimit) {
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back(&WorkerPool::work, this, i, config);
}

WorkerPool::~WorkerPool() { stop(); }

std::vector<WorkerPool::Job> WorkerPool::takeCancelled() {
    std::vector<Job> cancelled;
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (isCancelled(*it)) {
            cancelled.push_back(std::move(*it));
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
    return cancelled;
}

bool WorkerPool::tryPost(Job job) {
    std::vector<Job> dropped;
    bool queued = false;
    {
        std::lock_guard lock(m_mutex);
        // Abandoned jobs must not keep a client that is still there waiting.
        if (m_queue.size() >= m_queueLimit)
            dropped = takeCancelled();
        if (!m_stopping && m_queue.size() < m_queueLimit) {
            m_queue.push_back(std::move(job));
            queued = true;
        }
    }
    for (Job& gone : dropped)
        gone.drop();
    if (queued)
        m_ready.notify_one();
    return queued;
}

size_t WorkerPool::queued() {
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

void WorkerPool::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_ready.notify_all();
    for (std::thread& thread : m_threads)
        if (thread.joinable())
            thread.join();
}

void WorkerPool::work(int index, DatabaseConfig config) {
    // The connection is created, used and removed on this thread only.
    WorkerDatabase db(std::move(config), QStringLiteral("appserver-worker-%1").arg(index));
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (isCancelled(job)) {
            job.drop();
            continue;
        }
        const CallCancellation::Running running(*job.cancellation, db);
        const BusyCount busy(m_busy);
        job.run(db);
    }
}
