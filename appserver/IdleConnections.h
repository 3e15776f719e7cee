#pragma once

#include <cstddef>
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
    public:
        // Counts the listings: tells a connection taken off the list whether
        // it has been listed again since (read on the connection's strand,
        // the only one that lists it).
        unsigned generation() const { return m_generation; }

    private:
        friend class IdleConnections;
        std::list<Item>::iterator m_position;
        bool m_listed = false;
        unsigned m_generation = 0;
    };

    struct Taken {
        std::shared_ptr<HttpSession> session;  // null when none waits
        unsigned generation = 0;               // of the listing it was taken from
    };

    // Puts the connection last (most recently used).
    void add(Entry& entry, std::weak_ptr<HttpSession> session);
    // Takes it off the list; nothing when it is not (or no longer) on it.
    void remove(Entry& entry);
    // Takes the least recently used connection off the list; null when none waits.
    Taken takeOldest();
    size_t size();

private:
    struct Item {
        std::weak_ptr<HttpSession> session;
        Entry* entry;
        unsigned generation;
    };

    std::mutex m_mutex;
    std::list<Item> m_items;
};
