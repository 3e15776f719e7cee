#include "tests/appserver/TlsTestClient.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <openssl/ssl.h>

#include <chrono>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;

namespace {

constexpr std::chrono::seconds kWait{10};

ssl::context clientContext(const TlsClientOptions& options) {
    ssl::context context(ssl::context::tls_client);
    context.load_verify_file(options.caFile);
    context.set_verify_mode(ssl::verify_peer);
    if (options.maxVersion) {
        // Old protocols are off by default on the client side too; let it offer them, so the server decides.
        SSL_CTX_set_security_level(context.native_handle(), 0);
        SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_VERSION);
        SSL_CTX_set_max_proto_version(context.native_handle(), options.maxVersion);
    }
    return context;
}

using Stream = beast::ssl_stream<beast::tcp_stream>;

http::request<http::string_body> postOf(std::string_view target, std::string_view body) {
    http::request<http::string_body> request(http::verb::post, std::string(target), 11);
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::content_type, "application/json");
    request.body() = std::string(body);
    request.prepare_payload();
    return request;
}

// Connects, shakes hands and writes the request, then calls sent(); attempt.failure says where it stopped.
template <class Sent>
void send(Stream& stream, const std::string& source, unsigned short port,
          const http::request<http::string_body>& request, TlsAttempt& attempt, Sent sent) {
    const auto fail = [&attempt](const beast::error_code& ec, const char* step) {
        attempt.failure = std::string(step) + ": " + ec.message();
    };
    beast::error_code ec;
    asio::ip::tcp::socket& socket = beast::get_lowest_layer(stream).socket();
    socket.open(asio::ip::tcp::v4(), ec);
    if (!ec)
        socket.bind({asio::ip::make_address(source), 0}, ec);
    if (ec)
        return fail(ec, "bind");
    beast::get_lowest_layer(stream).expires_after(kWait);
    beast::get_lowest_layer(stream).async_connect(
        {asio::ip::make_address("127.0.0.1"), port}, [&, fail, sent](beast::error_code ec) {
            if (ec)
                return fail(ec, "connect");
            stream.async_handshake(ssl::stream_base::client, [&, fail, sent](beast::error_code ec) {
                if (ec) {
                    attempt.handshakeFailed = true;
                    return fail(ec, "handshake");
                }
                http::async_write(stream, request, [fail, sent](beast::error_code ec, size_t) {
                    if (ec)
                        return fail(ec, "write");
                    sent();
                });
            });
        });
}

}  // namespace

TlsAttempt tlsPost(unsigned short port, const TlsClientOptions& options, std::string_view target,
                   std::string_view body) {
    asio::io_context ioc;
    ssl::context context = clientContext(options);
    Stream stream(ioc, context);
    stream.set_verify_callback(ssl::host_name_verification("127.0.0.1"));
    const http::request<http::string_body> request = postOf(target, body);
    http::response<http::string_body> response;
    beast::flat_buffer buffer;
    TlsAttempt attempt;
    send(stream, options.sourceAddress, port, request, attempt, [&] {
        http::async_read(stream, buffer, response, [&](beast::error_code ec, size_t) {
            if (ec)
                attempt.failure = "read: " + ec.message();
            else
                attempt.response = std::move(response);
        });
    });
    ioc.run_for(kWait + std::chrono::seconds(1));
    if (!ioc.stopped() && attempt.failure.empty() && !attempt.response)
        attempt.failure = "no answer in time";
    return attempt;
}

TlsAttempt tlsPostAndHangUp(unsigned short port, const TlsClientOptions& options, std::string_view target,
                            std::string_view body) {
    asio::io_context ioc;
    ssl::context context = clientContext(options);
    Stream stream(ioc, context);
    const http::request<http::string_body> request = postOf(target, body);
    TlsAttempt attempt;
    bool sent = false;
    send(stream, options.sourceAddress, port, request, attempt, [&] {
        sent = true;
        // Sends close_notify, then would wait for the server's; the socket closes before that.
        stream.async_shutdown([](beast::error_code) {});
    });
    ioc.run_for(std::chrono::milliseconds(500));
    beast::error_code ignored;
    beast::get_lowest_layer(stream).socket().close(ignored);
    if (!sent && attempt.failure.empty())
        attempt.failure = "not sent in time";
    return attempt;
}
