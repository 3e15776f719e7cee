#pragma once
// Start-up and shutdown of a screen unit, counted: the library may be asked
// for a unit's start-up more than once within one load; only the first
// request acts, and only the shutdown request that balances it acts.

#include <functional>

class UnitLifecycle {
public:
    UnitLifecycle(std::function<void()> startUp, std::function<void()> shutDown);

    void requestStartUp();
    void requestShutDown();

private:
    std::function<void()> m_startUp;
    std::function<void()> m_shutDown;
    int m_requests = 0;
};

// A screen unit's start-up request when the module is loaded and its shutdown
// request when it is unloaded. Each unit defines one, in its own source file
// after the globals its shutdown touches: objects of one file are destroyed in
// reverse order of definition, so the shutdown runs while they still exist.
class UnitInitialization {
public:
    UnitInitialization(std::function<void()> startUp, std::function<void()> shutDown);
    ~UnitInitialization();
    UnitInitialization(const UnitInitialization&) = delete;
    UnitInitialization& operator=(const UnitInitialization&) = delete;

private:
    UnitLifecycle m_unit;
};
