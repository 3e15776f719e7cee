#include "appserver/CallGate.h"

#include "appserver/CallCancellation.h"

bool CallGate::enter(const std::string& client, Call call) {
    std::vector<Call> gone;
    bool startNow = false;
    bool taken = true;
    {
        std::lock_guard lock(m_mutex);
        Client& entry = m_clients[client];
        if (entry.running < m_perClient) {
            ++entry.running;
            startNow = true;
        } else {
            if (entry.waiting.size() >= m_waitingPerClient)
                gone = takeCancelled(entry);
            taken = entry.waiting.size() < m_waitingPerClient;
            if (taken)
                entry.waiting.push_back(std::move(call));
        }
    }
    for (Call& left : gone)
        left.drop();
    if (startNow)
        call.start(slotFor(client));
    return taken;
}

std::vector<CallGate::Call> CallGate::takeCancelled(Client& entry) {
    std::vector<Call> cancelled;
    for (auto it = entry.waiting.begin(); it != entry.waiting.end();) {
        if (it->cancellation->cancelled()) {
            cancelled.push_back(std::move(*it));
            it = entry.waiting.erase(it);
        } else {
            ++it;
        }
    }
    return cancelled;
}

size_t CallGate::inFlight(const std::string& client) {
    std::lock_guard lock(m_mutex);
    const auto found = m_clients.find(client);
    return found == m_clients.end() ? 0 : found->second.running;
}

CallGate::Slot CallGate::slotFor(const std::string& client) {
    return Slot(static_cast<void*>(nullptr), [this, client](void*) { leave(client); });
}

// The place passes straight to the client's next waiting call, if any.
void CallGate::leave(const std::string& client) {
    Call next;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_clients.find(client);
        if (found == m_clients.end())
            return;
        Client& entry = found->second;
        if (entry.waiting.empty()) {
            if (--entry.running == 0)
                m_clients.erase(found);
            return;
        }
        next = std::move(entry.waiting.front());
        entry.waiting.pop_front();
    }
    next.start(slotFor(client));
}
