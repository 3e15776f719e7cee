#pragma once

#include "platform/widgets/ServerAddress.h"

#include <QString>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <tuple>

// RpcHttpClient's connection to one server: plain TCP, or TLS over it for an
// https entry. A TLS connection offers TLS 1.2 or later, sends the host name
// (SNI) and accepts only a chain that ends at a trusted authority — the CA
// file when one is set, else the system's store — and a certificate issued
// for the name or address it was reached by. It is never downgraded: a
// failed handshake ends the connection. Runs on the client's I/O thread.
class ClientStream {
public:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;
    using ResponseParser = boost::beast::http::response_parser<boost::beast::http::string_body>;
    using Transfer = std::tuple<boost::system::error_code, std::size_t>;

    explicit ClientStream(boost::asio::io_context& io) : m_io(io), m_plain(io) {}

    // The authorities a TLS connection trusts: the PEM file, or the system's
    // store when empty. Throws std::runtime_error (Portuguese) when the file
    // cannot be read; takes effect at the next connection.
    void setCaFile(const QString& caFile);

    // Connects to one of the endpoints; a TLS server's connection then needs
    // its handshake before the first request.
    boost::asio::awaitable<boost::system::error_code>
    connect(const ServerAddress& server, const boost::asio::ip::tcp::resolver::results_type& endpoints,
            std::chrono::steady_clock::time_point deadline);
    // The TLS handshake and its name or address check; nothing for a plain server.
    boost::asio::awaitable<boost::system::error_code> handshake(const ServerAddress& server,
                                                                std::chrono::steady_clock::time_point deadline);
    // After a failed handshake: why the server's certificate was refused, when it was.
    const std::optional<QString>& certificateProblem() const { return m_certificateProblem; }
    // After a failed handshake: whether TLS itself failed (not the
    // socket), and why when it was not the certificate.
    bool handshakeFailed() const { return m_handshakeFailed; }
    const QString& handshakeProblem() const { return m_handshakeProblem; }

    boost::asio::awaitable<Transfer> write(Request& request);
    boost::asio::awaitable<Transfer> readSome(boost::asio::mutable_buffer buffer);
    boost::asio::awaitable<Transfer> read(boost::beast::flat_buffer& buffer, ResponseParser& parser);

    void expiresAt(std::chrono::steady_clock::time_point deadline) { tcp().expires_at(deadline); }
    bool isOpen() { return tcp().socket().is_open(); }
    void close();

private:
    boost::beast::tcp_stream& tcp() { return m_tls ? m_tls->next_layer() : m_plain; }
    boost::asio::ssl::context& tlsContext();

    boost::asio::io_context& m_io;
    boost::beast::tcp_stream m_plain;
    std::optional<boost::beast::ssl_stream<boost::beast::tcp_stream>> m_tls;
    std::unique_ptr<boost::asio::ssl::context> m_context;
    QString m_caFile;
    std::optional<QString> m_certificateProblem;
    QString m_handshakeProblem;
    bool m_handshakeFailed = false;
};
