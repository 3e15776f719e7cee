#include "appserver/WorkerPool.h"

#include "appserver/WorkerDatabase.h"

#include <QString>

WorkerPool::WorkerPool(const DatabaseConfig& config, int threads, size_t queueLimit) : m_queueLimit(queueLimit) {
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back(&WorkerPool::work, this, i, config);
}

WorkerPool::~WorkerPool() { stop(); }

bool WorkerPool::tryPost(Job job) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || m_queue.size() >= m_queueLimit)
            return false;
        m_queue.push_back(std::move(job));
    }
    m_ready.notify_one();
    return true;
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
        job(db);
    }
}
