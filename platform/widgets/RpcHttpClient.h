#pragma once

#include <cstdint>
#include <memory>
#include <string>

// One keep-alive HTTP/1.1 connection to the application server. The socket work
// runs on a worker thread; the calling (UI) thread waits in an event loop that
// leaves out user input, so windows repaint and timers run meanwhile. Every
// request has a deadline; a connection the server dropped is reopened once.
// Failures throw ERemoteError with the user's message.
class RpcHttpClient {
public:
    RpcHttpClient();
    ~RpcHttpClient();
    RpcHttpClient(const RpcHttpClient&) = delete;
    RpcHttpClient& operator=(const RpcHttpClient&) = delete;

    void setEndpoint(const std::string& host, std::uint16_t port);
    // "host:port", as the messages name the server.
    std::string endpoint() const;

    struct Response {
        unsigned status = 0;
        std::string reason;
        std::string body;
    };
    // POSTs a JSON body to target and gives the response.
    Response post(const std::string& target, const std::string& body, int deadlineMs);

    void disconnect();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
