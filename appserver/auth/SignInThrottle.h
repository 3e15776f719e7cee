#pragma once

#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

// Failed sign-ins counted per name and per source address over a sliding
// window: past the limit, that name or that source waits until its oldest
// counted failure leaves the window. In memory, per server; thread-safe.
struct SignInThrottleLimits {
    int perName = 5;
    int perSource = 20;
    std::chrono::seconds window{300};
    size_t maxTracked = 10000;  // names or sources remembered, each
};

class SignInThrottle {
public:
    using Limits = SignInThrottleLimits;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit SignInThrottle(Limits limits = {}, Clock clock = {});

    // Whole seconds until name from source may try again; 0 when it may now.
    int retryAfter(const QString& name, const std::string& source);
    void failed(const QString& name, const std::string& source);
    // A good password clears its name's failures (not its source's).
    void succeeded(const QString& name);

private:
    using Failures = std::deque<std::chrono::steady_clock::time_point>;
    using Tracked = std::map<std::string, Failures>;

    int waitFor(Tracked& tracked, const std::string& key, int limit, std::chrono::steady_clock::time_point now);
    void count(Tracked& tracked, const std::string& key, int limit, std::chrono::steady_clock::time_point now);
    static std::string nameKey(const QString& name);

    Limits m_limits;
    Clock m_clock;
    std::mutex m_mutex;
    Tracked m_names;
    Tracked m_sources;
};
