#include "appserver/IdleConnections.h"

void IdleConnections::unlist(Entry& entry) {
    if (!entry.m_listed)
        return;
    listOf(entry.m_kind).erase(entry.m_position);
    entry.m_listed = false;
}

void IdleConnections::add(Entry& entry, std::weak_ptr<HttpSession> session, Kind kind) {
    std::lock_guard lock(m_mutex);
    unlist(entry);
    std::list<Item>& list = listOf(kind);
    entry.m_position = list.insert(list.end(), Item{std::move(session), &entry, ++entry.m_generation});
    entry.m_kind = kind;
    entry.m_listed = true;
}

void IdleConnections::remove(Entry& entry) {
    std::lock_guard lock(m_mutex);
    unlist(entry);
}

size_t IdleConnections::size() {
    std::lock_guard lock(m_mutex);
    return m_unproven.size() + m_keptAlive.size();
}

IdleConnections::Taken IdleConnections::takeOldest() {
    std::lock_guard lock(m_mutex);
    for (std::list<Item>* list : {&m_unproven, &m_keptAlive}) {
        while (!list->empty()) {
            Item oldest = std::move(list->front());
            list->pop_front();
            // A connection being destroyed waits in remove() for this lock, so its
            // entry is still there to mark.
            oldest.entry->m_listed = false;
            if (std::shared_ptr<HttpSession> session = oldest.session.lock())
                return {std::move(session), oldest.generation};
        }
    }
    return {};
}
