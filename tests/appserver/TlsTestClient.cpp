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

}  // namespace

TlsAttempt tlsPost(unsigned short port, const TlsClientOptions& options, std::string_view target,
                   std::string_view body) {
    asio::io_context ioc;
    ssl::context context = clientContext(options);
    beast::ssl_stream<beast::tcp_stream> stream(ioc, context);
    stream.set_verify_callback(ssl::host_name_verification("127.0.0.1"));
    http::request<http::string_body> request(http::verb::post, std::string(target), 11);
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::content_type, "application/json");
    request.body() = std::string(body);
    request.prepare_payload();
    http::response<http::string_body> response;
    beast::flat_buffer buffer;
    TlsAttempt attempt;
    const auto fail = [&](const beast::error_code& ec, const char* step) {
        attempt.failure = std::string(step) + ": " + ec.message();
    };

    beast::get_lowest_layer(stream).expires_after(kWait);
    beast::get_lowest_layer(stream).async_connect(
        {asio::ip::make_address("127.0.0.1"), port}, [&](beast::error_code ec) {
            if (ec)
                return fail(ec, "connect");
            stream.async_handshake(ssl::stream_base::client, [&](beast::error_code ec) {
                if (ec) {
                    attempt.handshakeFailed = true;
                    return fail(ec, "handshake");
                }
                http::async_write(stream, request, [&](beast::error_code ec, size_t) {
                    if (ec)
                        return fail(ec, "write");
                    http::async_read(stream, buffer, response, [&](beast::error_code ec, size_t) {
                        if (ec)
                            return fail(ec, "read");
                        attempt.response = std::move(response);
                    });
                });
            });
        });
    ioc.run_for(kWait + std::chrono::seconds(1));
    if (!ioc.stopped() && attempt.failure.empty() && !attempt.response)
        attempt.failure = "no answer in time";
    return attempt;
}
