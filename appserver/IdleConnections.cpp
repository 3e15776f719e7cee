#include "appserver/IdleConnections.h"

void IdleConnections::add(Entry& entry, std::weak_ptr<HttpSession> session) {
    std::lock_guard lock(m_mutex);
    if (entry.m_listed)
        m_items.erase(entry.m_position);
    entry.m_position = m_items.insert(m_items.end(), Item{std::move(session), &entry, ++entry.m_generation});
    entry.m_listed = true;
}

void IdleConnections::remove(Entry& entry) {
    std::lock_guard lock(m_mutex);
    if (!entry.m_listed)
        return;
    m_items.erase(entry.m_position);
    entry.m_listed = false;
}

size_t IdleConnections::size() {
    std::lock_guard lock(m_mutex);
    return m_items.size();
}

IdleConnections::Taken IdleConnections::takeOldest() {
    std::lock_guard lock(m_mutex);
    while (!m_items.empty()) {
        Item oldest = std::move(m_items.front());
        m_items.pop_front();
        // A connection being destroyed waits in remove() for this lock, so its
        // entry is still there to mark.
        oldest.entry->m_listed = false;
        if (std::shared_ptr<HttpSession> session = oldest.session.lock())
            return {std::move(session), oldest.generation};
    }
    return {};
}
