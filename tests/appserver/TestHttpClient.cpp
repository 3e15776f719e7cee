#include "tests/appserver/TestHttpClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/json.hpp>

#include <stdexcept>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

TestHttpClient::TestHttpClient(unsigned short port) : m_stream(m_ioc) {
    m_stream.socket().connect({asio::ip::make_address("127.0.0.1"), port});
}

TestHttpClient::TestHttpClient(unsigned short port, const std::string& sourceAddress) : m_stream(m_ioc) {
    asio::ip::tcp::socket& socket = m_stream.socket();
    socket.open(asio::ip::tcp::v4());
    socket.bind({asio::ip::make_address(sourceAddress), 0});
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
}

bool TestHttpClient::runFor(std::chrono::milliseconds timeout) {
    // A context that has run out of work stays stopped; without restart() the next run would
    // return at once and no handler would be called.
    m_ioc.restart();
    m_ioc.run_for(timeout);
    return m_ioc.stopped();
}

void TestHttpClient::sendRaw(std::string_view bytes) {
    asio::write(m_stream.socket(), asio::buffer(bytes.data(), bytes.size()));
}

std::optional<TestHttpClient::Response> TestHttpClient::readResponse(std::chrono::milliseconds timeout) {
    Response response;
    beast::error_code result = asio::error::timed_out;
    bool done = false;
    m_stream.expires_after(timeout);
    http::async_read(m_stream, m_buffer, response, [&](beast::error_code ec, size_t) {
        result = ec;
        done = true;
    });
    // The extra second lets the stream's own expiry end the read first, through the handler.
    runFor(timeout + std::chrono::seconds(1));
    if (!done) {
        // The handler refers to the locals of this method, so a read still pending is cancelled
        // and given a second to finish before they go out of scope.
        m_stream.socket().cancel();
        runFor(std::chrono::seconds(1));
    }
    if (!done || result)
        return std::nullopt;
    return response;
}

bool TestHttpClient::waitClosed(std::chrono::milliseconds timeout) {
    char byte = 0;
    beast::error_code result;
    bool done = false;
    m_stream.expires_after(timeout);
    // One byte is enough to tell the cases apart: end of file or a reset means closed, while a
    // byte that arrives leaves no error and gives false, as does a timeout.
    m_stream.async_read_some(asio::buffer(&byte, 1), [&](beast::error_code ec, size_t) {
        result = ec;
        done = true;
    });
    runFor(timeout + std::chrono::seconds(1));
    return done && (result == asio::error::eof || result == asio::error::connection_reset);
}

TestHttpClient::Response TestHttpClient::post(std::string_view target, std::string_view body,
                                              std::string_view headerLines) {
    std::string request =
        "POST " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
        std::string(headerLines) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
    sendRaw(request);
    std::optional<Response> response = readResponse();
    if (!response)
        throw std::runtime_error("no HTTP response to POST " + std::string(target));
    return *response;
}

TestHttpClient::Response TestHttpClient::get(std::string_view target) {
    sendRaw("GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    std::optional<Response> response = readResponse();
    if (!response)
        throw std::runtime_error("no HTTP response to GET " + std::string(target));
    return *response;
}

boost::json::value TestHttpClient::call(std::string_view target, std::string_view body, std::string_view headerLines) {
    return boost::json::parse(post(target, body, headerLines).body());
}

bool canConnect(unsigned short port) {
    asio::io_context ioc;
    asio::ip::tcp::socket socket(ioc);
    beast::error_code ec;
    socket.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
    return !ec;
}

unsigned short unusedPort() {
    asio::io_context ioc;
    // Port 0 lets the system pick a free port. The acceptor closes on return, which frees the port
    // for the caller.
    asio::ip::tcp::acceptor acceptor(ioc, {asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}
