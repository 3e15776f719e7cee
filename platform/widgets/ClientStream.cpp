#include "platform/widgets/ClientStream.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <stdexcept>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

QString openSslErrors() {
    QString text;
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += (text.isEmpty() ? QString() : QStringLiteral("; ")) + QString::fromLatin1(buffer);
    }
    return text;
}

bool isAddressLiteral(const std::string& host) {
    boost::system::error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

// Why OpenSSL refused the chain, said for the operator.
QString certificateCause(long verifyResult, const QString& host, const QString& caFile) {
    const QString authorities = caFile.isEmpty()
                                    ? QStringLiteral("o repositório de certificados do sistema")
                                    : QStringLiteral("o arquivo de autoridades certificadoras %1").arg(caFile);
    switch (verifyResult) {
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_CERT_UNTRUSTED:
            return QStringLiteral("foi emitido por uma autoridade certificadora que %1 não reconhece").arg(authorities);
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return QStringLiteral("foi emitido para outro nome, não para %1").arg(host);
        case X509_V_ERR_CERT_HAS_EXPIRED: return QStringLiteral("está vencido");
        case X509_V_ERR_CERT_NOT_YET_VALID: return QStringLiteral("ainda não é válido");
        case X509_V_ERR_CERT_REVOKED: return QStringLiteral("foi revogado");
        default:
            return QStringLiteral("a verificação falhou (%1)")
                .arg(QString::fromLatin1(X509_verify_cert_error_string(verifyResult)));
    }
}

// Why a handshake failed that was not about the certificate.
QString handshakeCause(const boost::system::error_code& error) {
    switch (ERR_GET_REASON(static_cast<unsigned long>(error.value()))) {
        case SSL_R_WRONG_VERSION_NUMBER:
        case SSL_R_PACKET_LENGTH_TOO_LONG:
        case SSL_R_RECORD_LENGTH_MISMATCH: return QStringLiteral("o servidor não responde em TLS nesta porta");
        case SSL_R_UNSUPPORTED_PROTOCOL:
        case SSL_R_TLSV1_ALERT_PROTOCOL_VERSION:
            return QStringLiteral("o servidor não oferece TLS 1.2 ou mais recente");
        default: return QString::fromStdString(error.message());
    }
}

}  // namespace

void ClientStream::setCaFile(const QString& caFile) {
    auto context = std::make_unique<ssl::context>(ssl::context::tls_client);
    SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
    context->set_options(ssl::context::default_workarounds | ssl::context::no_compression);
    context->set_verify_mode(ssl::verify_peer);
    boost::system::error_code ec;
    if (caFile.isEmpty())
        context->set_default_verify_paths(ec);
    else
        context->load_verify_file(caFile.toStdString(), ec);
    if (ec) {
        const QString cause = openSslErrors();
        throw std::runtime_error(
            (caFile.isEmpty() ? QStringLiteral("O repositório de certificados do sistema não pôde ser lido: %1")
                                    .arg(cause.isEmpty() ? QString::fromStdString(ec.message()) : cause)
                              : QStringLiteral("O arquivo de autoridades certificadoras %1 não pôde ser lido: %2")
                                    .arg(caFile, cause.isEmpty() ? QString::fromStdString(ec.message()) : cause))
                .toStdString());
    }
    m_context = std::move(context);
    m_caFile = caFile;
}

ssl::context& ClientStream::tlsContext() {
    if (!m_context)
        setCaFile(m_caFile);
    return *m_context;
}

asio::awaitable<boost::system::error_code> ClientStream::connect(const ServerAddress& server,
                                                                 const tcp::resolver::results_type& endpoints,
                                                                 std::chrono::steady_clock::time_point deadline) {
    m_certificateProblem.reset();
    m_handshakeProblem.clear();
    m_handshakeFailed = false;
    close();
    if (server.tls)
        m_tls.emplace(m_io, tlsContext());
    else
        m_tls.reset();
    tcp().expires_at(deadline);
    auto [connectError, endpoint] = co_await tcp().async_connect(endpoints, kTuple);
    if (connectError) {
        close();
        co_return connectError;
    }
    // A request is one write; never hold its last segment back for an ACK.
    boost::system::error_code ignored;
    tcp().socket().set_option(tcp::no_delay(true), ignored);
    co_return boost::system::error_code{};
}

asio::awaitable<boost::system::error_code> ClientStream::handshake(const ServerAddress& server,
                                                                   std::chrono::steady_clock::time_point deadline) {
    if (!m_tls)
        co_return boost::system::error_code{};
    tcp().expires_at(deadline);
    SSL* session = m_tls->native_handle();
    const std::string host = server.host.toStdString();
    X509_VERIFY_PARAM* check = SSL_get0_param(session);
    if (isAddressLiteral(host)) {
        // An address is checked against the certificate's IP entries, and
        // never sent as a server name (RFC 6066).
        X509_VERIFY_PARAM_set1_ip_asc(check, host.c_str());
    } else {
        SSL_set_tlsext_host_name(session, host.c_str());
        X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(check, host.c_str(), host.size());
    }
    auto [error] = co_await m_tls->async_handshake(ssl::stream_base::client, kTuple);
    if (error && error.category() == asio::error::get_ssl_category()) {
        m_handshakeFailed = true;
        const long verifyResult = SSL_get_verify_result(session);
        if (verifyResult != X509_V_OK)
            m_certificateProblem = certificateCause(verifyResult, server.host, m_caFile);
        else
            m_handshakeProblem = handshakeCause(error);
    }
    if (error)
        close();
    co_return error;
}

asio::awaitable<ClientStream::Transfer> ClientStream::write(Request& request) {
    if (m_tls)
        co_return co_await http::async_write(*m_tls, request, kTuple);
    co_return co_await http::async_write(m_plain, request, kTuple);
}

asio::awaitable<ClientStream::Transfer> ClientStream::readSome(asio::mutable_buffer buffer) {
    if (m_tls)
        co_return co_await m_tls->async_read_some(buffer, kTuple);
    co_return co_await m_plain.async_read_some(buffer, kTuple);
}

asio::awaitable<ClientStream::Transfer> ClientStream::read(beast::flat_buffer& buffer, ResponseParser& parser) {
    if (m_tls)
        co_return co_await http::async_read(*m_tls, buffer, parser, kTuple);
    co_return co_await http::async_read(m_plain, buffer, parser, kTuple);
}

void ClientStream::close() {
    // No TLS close_notify: the server takes a closed connection as the call
    // abandoned, and waiting for its answer would hold a cancel back.
    tcp().close();
}
