/*
 * Marks a request as cancelled and, while a Running object ties it to a worker's database,
 * interrupts that database under the mutex.
 */
#include "appserver/CallCancellation.h"

#include "appserver/WorkerDatabase.h"

bool CallCancellation::cancel() {
    m_cancelled.store(true, std::memory_order_release);
    // Held across interrupt(), so ~Running waits and the database stays registered until the
    // interrupt is done.
    std::lock_guard lock(m_mutex);
    if (m_running)
        m_running->interrupt();
    return m_running != nullptr;
}

CallCancellation::Running::Running(CallCancellation& cancellation, WorkerDatabase& db) : m_cancellation(cancellation) {
    std::lock_guard lock(m_cancellation.m_mutex);
    m_cancellation.m_running = &db;
}

CallCancellation::Running::~Running() {
    std::lock_guard lock(m_cancellation.m_mutex);
    m_cancellation.m_running = nullptr;
}
