#include "appserver/auth/SignInThrottle.h"

#include <algorithm>
#include <cmath>

using SteadyClock = std::chrono::steady_clock;

SignInThrottle::SignInThrottle(Limits limits, Clock clock) : m_limits(limits), m_clock(std::move(clock)) {
    if (!m_clock)
        m_clock = [] { return std::chrono::steady_clock::now(); };
}

std::string SignInThrottle::nameKey(const QString& name) { return name.trimmed().toCaseFolded().toStdString(); }

int SignInThrottle::waitFor(Tracked& tracked, const std::string& key, int limit, SteadyClock::time_point now) {
    const auto found = tracked.find(key);
    if (found == tracked.end())
        return 0;
    Failures& failures = found->second;
    while (!failures.empty() && now - failures.front() >= m_limits.window)
        failures.pop_front();
    if (failures.empty()) {
        tracked.erase(found);
        return 0;
    }
    if (int(failures.size()) < limit)
        return 0;
    const auto left = failures.front() + m_limits.window - now;
    return std::max(1, int(std::ceil(std::chrono::duration<double>(left).count())));
}

void SignInThrottle::count(Tracked& tracked, const std::string& key, int limit, SteadyClock::time_point now) {
    if (tracked.size() >= m_limits.maxTracked && !tracked.count(key)) {
        std::erase_if(tracked, [&](const auto& entry) { return now - entry.second.back() >= m_limits.window; });
        if (tracked.size() >= m_limits.maxTracked)
            tracked.erase(tracked.begin());
    }
    Failures& failures = tracked[key];
    failures.push_back(now);
    while (int(failures.size()) > limit)
        failures.pop_front();
}

int SignInThrottle::retryAfter(const QString& name, const std::string& source) {
    const auto now = m_clock();
    std::lock_guard lock(m_mutex);
    return std::max(waitFor(m_names, nameKey(name), m_limits.perName, now),
                    waitFor(m_sources, source, m_limits.perSource, now));
}

void SignInThrottle::failed(const QString& name, const std::string& source) {
    const auto now = m_clock();
    std::lock_guard lock(m_mutex);
    count(m_names, nameKey(name), m_limits.perName, now);
    count(m_sources, source, m_limits.perSource, now);
}

void SignInThrottle::succeeded(const QString& name) {
    std::lock_guard lock(m_mutex);
    m_names.erase(nameKey(name));
}
