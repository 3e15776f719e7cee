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

WorkerPool::WorkerPool(const DatabaseConfig& config, int threads, size_t queueLimit,
                       std::chrono::milliseconds sessionLifetime)
    : m_queueLimit(queueLimit) {
    for (int i = 0; i < threads; ++i)
        m_databases.push_back(
            std::make_unique<WorkerDatabase>(config, QStringLiteral("appserver-worker-%1").arg(i), sessionLifetime));
    for (const std::unique_ptr<WorkerDatabase>& db : m_databases)
        m_threads.emplace_back(&WorkerPool::work, this, std::ref(*db));
}

WorkerPool::~WorkerPool() { stop(); }

// The caller must hold m_mutex. The jobs left keep their order.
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
        // With a limit of 3 and A, B, C waiting, B cancelled, posting D removes B and leaves A, C,
        // D. When this test fails the new job is neither run nor dropped, and false tells the
        // caller so.
        if (!m_stopping && m_queue.size() < m_queueLimit) {
            m_queue.push_back(std::move(job));
            queued = true;
        }
    }
    // Called after unlocking, so a drop() that reaches back into the pool does not deadlock.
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
        // Set under the lock so that a worker about to wait cannot miss it. Jobs already queued
        // are still handled before the threads end, and joinable() makes a second stop() harmless.
        m_stopping = true;
    }
    m_ready.notify_all();
    for (std::thread& thread : m_threads)
        if (thread.joinable())
            thread.join();
}

WorkerPool::Sessions WorkerPool::sessions() const {
    Sessions sessions;
    sessions.workers = int(m_databases.size());
    for (const std::unique_ptr<WorkerDatabase>& db : m_databases) {
        const WorkerDatabase::SessionState state = db->sessionState();
        sessions.open += state == WorkerDatabase::SessionState::Open;
        sessions.failing += state == WorkerDatabase::SessionState::Failing;
    }
    return sessions;
}

// With m_mutex held: false when the pool stops with nothing left to run. A
// worker without a session opens one meanwhile, every kSessionRetry.
bool WorkerPool::waitForJob(std::unique_lock<std::mutex>& lock, WorkerDatabase& db) {
    while (!m_stopping && m_queue.empty()) {
        if (db.sessionState() == WorkerDatabase::SessionState::Open) {
            m_ready.wait(lock);
        } else if (!m_ready.wait_for(lock, kSessionRetry, [this] { return m_stopping || !m_queue.empty(); })) {
            lock.unlock();
            db.openSession();
            lock.lock();
        }
    }
    return !m_queue.empty();
}

void WorkerPool::work(WorkerDatabase& db) {
    // The session is opened, used and closed on this thread only.
    db.openSession();
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            if (!waitForJob(lock, db))
                break;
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
    db.closeSession();
}
