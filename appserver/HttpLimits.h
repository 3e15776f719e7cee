#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// What one client may take from the server, and which Host names it may use.
struct HttpLimits {
    size_t maxBody = 1 << 20;  // bytes of a request body
    // Open connections at once: 10,000 hosts with a keep-alive connection each,
    // plus a fifth for tools, health checks and hosts reconnecting.
    int maxConnections = 12'000;
    std::chrono::milliseconds idleTimeout{120'000};  // between requests on a keep-alive connection
    std::chrono::milliseconds requestTimeout{
        30'000};  // from a request's header to its last byte; also the reply's write
    // Host names served besides IP literals and "localhost" (the listen
    // address is always an IP literal).
    std::vector<std::string> hostNames;
};
