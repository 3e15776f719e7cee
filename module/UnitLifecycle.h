#pragma once
// Start-up and shutdown of a screen unit, counted: the library may be asked
// for a unit's start-up more than once within one load; only the first
// request acts, and only the shutdown request that balances it acts.

#include <functional>

class UnitLifecycle
{
public:
    UnitLifecycle(std::function<void()> startUp, std::function<void()> shutDown);

    void requestStartUp();
    void requestShutDown();
    int pendingRequests() const { return m_requests; }

private:
    std::function<void()> m_startUp;
    std::function<void()> m_shutDown;
    int m_requests = 0;
};
