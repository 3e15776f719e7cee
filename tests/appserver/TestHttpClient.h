#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// A bare HTTP/1.1 client for the server tests: raw bytes out, parsed
// responses in, every wait bounded. It shares no code with the product's client.
class TestHttpClient {
public:
    using Response = boost::beast::http::response<boost::beast::http::string_body>;
    static constexpr std::chrono::milliseconds kWait{10000};

    explicit TestHttpClient(unsigned short port);
    // From another loopback address (127.0.0.2 and up), as another machine would connect.
    TestHttpClient(unsigned short port, const std::string& sourceAddress);

    void sendRaw(std::string_view bytes);
    // nullopt when the server closed the connection or nothing came in time.
    std::optional<Response> readResponse(std::chrono::milliseconds timeout = kWait);
    // True when the server closes the connection within timeout.
    bool waitClosed(std::chrono::milliseconds timeout = kWait);

    // POST /target with body on this connection; throws when no response comes.
    // headerLines ("Name: value\r\n"...) go into the request as they are.
    Response post(std::string_view target, std::string_view body, std::string_view headerLines = {});
    // GET /target on this connection; throws when no response comes.
    Response get(std::string_view target);
    // post() and parse the body as JSON.
    boost::json::value call(std::string_view target, std::string_view body, std::string_view headerLines = {});

private:
    bool runFor(std::chrono::milliseconds timeout);

    boost::asio::io_context m_ioc;
    boost::beast::tcp_stream m_stream;
    boost::beast::flat_buffer m_buffer;
};

// Whether a TCP connection to the port is accepted right now.
bool canConnect(unsigned short port);
// A loopback port that nothing listened on a moment ago.
unsigned short unusedPort();
