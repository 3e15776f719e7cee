#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>

class HttpSession;

// The connections that may be closed to make room for a newcomer at the
// connection limit, least recently listed first, in two lists: those that
// have yet to send a whole request (new, or with a header coming in) go
// before the kept-alive connections of clients already served, so that a
// flood of connections that send little takes the place of its own kind and
// not of the hosts that wait between calls. Used from every connection's strand.
class IdleConnections {
    struct Item;

public:
    enum class Kind { Unproven, KeptAlive };

    // A connection's place in a list; the connection owns it.
    class Entry {
    public:
        // Counts the listings: tells a connection taken off the list whether
        // it has been listed again since (read on the connection's strand,
        // the only one that lists it).
        unsigned generation() const { return m_generation; }

    private:
        friend class IdleConnections;
        std::list<Item>::iterator m_position;
        Kind m_kind = Kind::Unproven;
        bool m_listed = false;
        unsigned m_generation = 0;
    };

    struct Taken {
        std::shared_ptr<HttpSession> session;  // null when none waits
        unsigned generation = 0;               // of the listing it was taken from
    };

    // Puts the connection last (most recently used) of its kind's list.
    void add(Entry& entry, std::weak_ptr<HttpSession> session, Kind kind);
    // Takes it off its list; nothing when it is not (or no longer) on one.
    void remove(Entry& entry);
    // Takes the least recently listed connection off the lists, unproven ones
    // first; null when none waits.
    Taken takeOldest();
    size_t size();

private:
    struct Item {
        std::weak_ptr<HttpSession> session;
        Entry* entry;
        unsigned generation;
    };
    std::list<Item>& listOf(Kind kind) { return kind == Kind::Unproven ? m_unproven : m_keptAlive; }
    void unlist(Entry& entry);  // with m_mutex held

    std::mutex m_mutex;
    std::list<Item> m_unproven;
    std::list<Item> m_keptAlive;
};
