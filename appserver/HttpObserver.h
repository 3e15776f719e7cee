#pragma once

#include <cstddef>

// What the HTTP front tells whoever watches it (the server's metrics), from
// the connections' strands: keep each call short and thread-safe.
class HttpObserver {
public:
    virtual ~HttpObserver() = default;
    // A request the front refused itself (limits, verb, headers), by HTTP status.
    virtual void refused(int status) = 0;
    // Bytes of a response written to a connection.
    virtual void wrote(std::size_t bytes) = 0;
};
