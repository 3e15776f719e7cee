#pragma once

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "appserver/HttpObserver.h"

// The server's counters, and their text for GET /metrics (Prometheus's
// exposition format): calls by method and outcome, call latency, refusals by
// HTTP status and bytes written, counted as they happen; the gauges (queue,
// workers, connections, database sessions, readiness) read when asked.
class ServerMetrics : public HttpObserver {
public:
    struct Gauges {
        double queued = 0;
        double queueLimit = 0;
        double busyWorkers = 0;
        double workers = 0;
        double openConnections = 0;
        double idleConnections = 0;
        double databaseSessions = 0;
        bool ready = false;
    };

    // Upper bounds of the latency histogram's buckets, in seconds.
    static constexpr std::array<double, 14> kLatencyBuckets{0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1,
                                                            0.25,  0.5,    1,     2.5,  5,     10,   30};
    // Method names come from requests: past this many distinct ones, the rest count as "outro".
    static constexpr size_t kMaxMethods = 64;

    // One call of a request (the log line's method and outcome) and how long its request took.
    void call(const std::string& method, const std::string& outcome, double seconds);
    void refused(int status) override;
    void wrote(std::size_t bytes) override;

    std::string exposition(const Gauges& gauges) const;

    // "ok", "falha" (the method's own failure), "erro" (a JSON-RPC error),
    // "abandonada" (the client went away) from a log line's outcome.
    static std::string outcomeClass(const std::string& outcome);

private:
    mutable std::mutex m_mutex;
    std::set<std::string> m_methods;
    std::map<std::pair<std::string, std::string>, double> m_calls;  // (method, outcome class)
    std::array<double, kLatencyBuckets.size()> m_latencyCounts{};   // per bucket, not cumulative
    double m_latencyOver = 0;                                       // beyond the last bucket
    double m_latencySum = 0;
    double m_latencyCount = 0;
    std::map<int, double> m_refusals;
    std::atomic<unsigned long long> m_bytesWritten{0};
};
