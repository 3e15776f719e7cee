#pragma once

#include <boost/asio/ip/address.hpp>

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
    // Open connections from one address: a branch behind one NAT address or a
    // terminal server holds a few hundred hosts; one stranger holds at most
    // this many of the maxConnections.
    int maxConnectionsPerSource = 1'000;
    std::chrono::milliseconds idleTimeout{120'000};  // between requests on a keep-alive connection
    // A new connection's first request header, and any header once its first
    // bytes came, must be complete within this: a host sends its header in
    // one go, and a connection that trickles one in holds a place for no one.
    std::chrono::milliseconds headerTimeout{10'000};
    std::chrono::milliseconds requestTimeout{
        30'000};  // from a request's header to its last byte; also the reply's write
    // Host names served besides IP literals and "localhost" (the listen
    // address is always an IP literal).
    std::vector<std::string> hostNames;
    // Load balancers in front of the server: their connections are not
    // capped per source, and the client of their requests is the last
    // address of X-Forwarded-For.
    std::vector<boost::asio::ip::address> trustedProxies;
};
