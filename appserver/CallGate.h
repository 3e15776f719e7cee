#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CallCancellation;

// Calls in flight per client, so that one client's batches never stand in
// front of another client's call for longer than a few calls: each client
// has at most `perClient` calls between their start and the end of their
// reply's write; the next ones wait in line, the client's own, and start as
// those end. A client whose line is full is refused.
//
// The caller names the client: today the request's source address (or the
// address a trusted load balancer forwards for); once a call carries a
// signed-in user, that user's name, so that users behind one address do not
// share one allowance.
class CallGate {
public:
    // A held place: the client's next call may start once every copy is gone.
    // The gate must outlive its slots.
    using Slot = std::shared_ptr<void>;
    struct Call {
        std::function<void(Slot slot)> start;
        std::function<void()> drop;                      // instead of start, once cancelled while waiting
        std::shared_ptr<CallCancellation> cancellation;  // never null
    };

    CallGate(size_t perClient, size_t waitingPerClient)
        : m_perClient(perClient), m_waitingPerClient(waitingPerClient) {}
    CallGate(const CallGate&) = delete;
    CallGate& operator=(const CallGate&) = delete;

    // Calls start(slot) now (on this thread) when the client has a free place,
    // else later on the thread that frees one; false (neither start nor drop
    // called) when the client's line is full even without the calls whose
    // clients have gone, which are dropped then.
    bool enter(const std::string& client, Call call);

    size_t inFlight(const std::string& client);

private:
    struct Client {
        size_t running = 0;
        std::deque<Call> waiting;
    };
    Slot slotFor(const std::string& client);
    static std::vector<Call> takeCancelled(Client& entry);  // with m_mutex held
    void leave(const std::string& client);

    const size_t m_perClient;
    const size_t m_waitingPerClient;
    std::mutex m_mutex;
    std::map<std::string, Client> m_clients;
};
