#pragma once

#include <list>
#include <memory>
#include <mutex>

class HttpSession;

// The connections waiting for the first byte of their next request, least
// recently used first: at the connection limit a newcomer takes the place of
// the one that has waited longest. Used from every connection's strand.
class IdleConnections {
    struct Item;

public:
    // A connection's place in the list; the connection owns it.
    class Entry {
        friend class IdleConnections;
        std::list<Item>::iterator m_position;
        bool m_listed = false;
    };

    // Puts the connection last (most recently used).
    void add(Entry& entry, std::weak_ptr<HttpSession> session);
    // Takes it off the list; nothing when it is not (or no longer) on it.
    void remove(Entry& entry);
    // Takes the least recently used connection off the list; null when none waits.
    std::shared_ptr<HttpSession> takeOldest();

private:
    struct Item {
        std::weak_ptr<HttpSession> session;
        Entry* entry;
    };

    std::mutex m_mutex;
    std::list<Item> m_items;
};
