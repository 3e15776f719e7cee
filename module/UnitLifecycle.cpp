/*
 * Runs a unit's start-up when its request count leaves zero and its shutdown when the count
 * returns there; UnitInitialization ties one such pair to an object's lifetime.
 */
#include "module/UnitLifecycle.h"

#include <utility>

UnitLifecycle::UnitLifecycle(std::function<void()> startUp, std::function<void()> shutDown)
    : m_startUp(std::move(startUp)), m_shutDown(std::move(shutDown)) {}

void UnitLifecycle::requestStartUp() {
    // The count rises before the function runs, and an empty function is skipped.
    if (m_requests++ == 0 && m_startUp)
        m_startUp();
}

void UnitLifecycle::requestShutDown() {
    // An unbalanced request has nothing to undo.
    if (m_requests == 0)
        return;
    if (--m_requests == 0 && m_shutDown)
        m_shutDown();
}

UnitInitialization::UnitInitialization(std::function<void()> startUp, std::function<void()> shutDown)
    : m_unit(std::move(startUp), std::move(shutDown)) {
    m_unit.requestStartUp();
}

UnitInitialization::~UnitInitialization() { m_unit.requestShutDown(); }
