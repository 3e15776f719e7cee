#include "appserver/HttpServer.h"

#include "appserver/ClientAddress.h"
#include "appserver/HttpSession.h"
#include "appserver/TlsContext.h"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <algorithm>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr std::chrono::milliseconds kAcceptRetryDelay{50};

// The operator's message for a listening socket that could not be set up.
[[noreturn]] void failToListen(const tcp::endpoint& endpoint, const boost::system::error_code& ec) {
    // An IPv6 address is bracketed to keep its colons apart from the port's, as in [::1]:8080.
    const std::string address =
        endpoint.address().is_v6() ? "[" + endpoint.address().to_string() + "]" : endpoint.address().to_string();
    std::string why = ec.message();
    if (ec == asio::error::address_in_use)
        why = "a porta já está em uso (outro programa escuta nela)";
    else if (ec == asio::error::access_denied)
        why = "permissão negada (portas abaixo de 1024 exigem privilégio)";
    else if (ec == boost::system::errc::address_not_available)
        why = "o endereço não é desta máquina";
    throw std::runtime_error("não foi possível escutar em " + address + ":" + std::to_string(endpoint.port()) + ": " +
                             why);
}

}  // namespace

HttpServer::HttpServer(asio::io_context& ioc, const tcp::endpoint& endpoint, HttpLimits limits, Handler handler,
                       Refusal refusal)
    : m_ioc(ioc), m_acceptor(asio::make_strand(ioc)), m_acceptRetry(m_acceptor.get_executor()), m_limits(limits),
      m_handler(std::move(handler)), m_refusal(std::move(refusal)) {
    // Each step runs only if the ones before it succeeded, so ec still holds the first failure at
    // the end.
    boost::system::error_code ec;
    m_acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        m_acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        m_acceptor.bind(endpoint, ec);
    if (!ec)
        m_acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        failToListen(endpoint, ec);
}

// When the endpoint asked for port 0, this gives the port the system chose.
tcp::endpoint HttpServer::localEndpoint() const { return m_acceptor.local_endpoint(); }

void HttpServer::start() { accept(); }

void HttpServer::useTls(std::string certificateFile, std::string keyFile) {
    std::shared_ptr<asio::ssl::context> context = loadTlsContext(certificateFile, keyFile);
    std::lock_guard lock(m_tlsMutex);
    m_tls = std::move(context);
    m_certificateFile = std::move(certificateFile);
    m_keyFile = std::move(keyFile);
}

bool HttpServer::tlsEnabled() const {
    std::lock_guard lock(m_tlsMutex);
    return m_tls != nullptr;
}

std::string HttpServer::reloadTls() {
    std::string certificateFile;
    std::string keyFile;
    {
        std::lock_guard lock(m_tlsMutex);
        if (!m_tls)
            return "o servidor não usa TLS";
        certificateFile = m_certificateFile;
        keyFile = m_keyFile;
    }
    try {
        std::shared_ptr<asio::ssl::context> context = loadTlsContext(certificateFile, keyFile);
        std::lock_guard lock(m_tlsMutex);
        m_tls = std::move(context);
        return {};
    } catch (const TlsError& e) {
        return e.what();
    }
}

bool HttpServer::isTrustedProxy(const asio::ip::address& address) const {
    return ::isTrustedProxy(address, m_limits.trustedProxies);
}

std::string HttpServer::admit(const asio::ip::address& source) {
    int fromSource = 0;
    {
        std::lock_guard lock(m_sourcesMutex);
        fromSource = ++m_perSource[source];
    }
    const bool overGlobal = ++m_connections > m_limits.maxConnections;
    if (fromSource > m_limits.maxConnectionsPerSource && !isTrustedProxy(source))
        return "Servidor ocupado: conexões demais abertas deste endereço (" +
               std::to_string(m_limits.maxConnectionsPerSource) + "), tente novamente";
    if (overGlobal && !evictOldestIdle())
        return "Servidor ocupado: conexões demais abertas, tente novamente";
    return {};
}

void HttpServer::leave(const asio::ip::address& source) {
    --m_connections;
    std::lock_guard lock(m_sourcesMutex);
    const auto found = m_perSource.find(source);
    if (found != m_perSource.end() && --found->second == 0)
        m_perSource.erase(found);
}

bool HttpServer::evictOldestIdle() {
    IdleConnections::Taken oldest = m_idle.takeOldest();
    if (!oldest.session)
        return false;
    oldest.session->evict(oldest.generation);
    return true;
}

void HttpServer::accept() {
    m_acceptor.async_accept(asio::make_strand(m_ioc), [this](boost::system::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !m_acceptor.is_open())
            return;
        if (!ec) {
            std::shared_ptr<asio::ssl::context> tls;
            {
                std::lock_guard lock(m_tlsMutex);
                tls = m_tls;
            }
            auto session = std::make_shared<HttpSession>(std::move(socket), *this, std::move(tls));
            {
                std::lock_guard lock(m_sessionsMutex);
                std::erase_if(m_sessions, [](const std::weak_ptr<HttpSession>& s) { return s.expired(); });
                m_sessions.push_back(session);
            }
            session->start();
            accept();
            return;
        }
        // Out of descriptors or a similar passing fault: the pending connection
        // stays queued, so retrying at once would only spin. Wait a little.
        m_acceptRetry.expires_after(kAcceptRetryDelay);
        m_acceptRetry.async_wait([this](boost::system::error_code waitError) {
            if (!waitError && m_acceptor.is_open())
                accept();
        });
    });
}

void HttpServer::shutdown() {
    // Set before the sessions are visited: one accepted too late for the loop below finds the flag
    // when it starts reading and closes itself.
    m_draining = true;
    // The acceptor and timer may not be used from two threads at once, so they are stopped on
    // their own strand.
    asio::post(m_acceptor.get_executor(), [this] {
        boost::system::error_code ignored;
        m_acceptor.close(ignored);
        m_acceptRetry.cancel();
    });
    std::lock_guard lock(m_sessionsMutex);
    for (const std::weak_ptr<HttpSession>& weak : m_sessions)
        if (auto session = weak.lock())
            session->drain();
    m_sessions.clear();
}
