#include "appserver/HttpServer.h"

#include "appserver/HttpSession.h"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr std::chrono::milliseconds kAcceptRetryDelay{50};

}  // namespace

HttpServer::HttpServer(asio::io_context& ioc, const tcp::endpoint& endpoint, HttpLimits limits, Handler handler,
                       Refusal refusal)
    : m_ioc(ioc), m_acceptor(asio::make_strand(ioc)), m_acceptRetry(m_acceptor.get_executor()), m_limits(limits),
      m_handler(std::move(handler)), m_refusal(std::move(refusal)) {
    m_acceptor.open(endpoint.protocol());
    m_acceptor.set_option(asio::socket_base::reuse_address(true));
    m_acceptor.bind(endpoint);
    m_acceptor.listen(asio::socket_base::max_listen_connections);
}

tcp::endpoint HttpServer::localEndpoint() const { return m_acceptor.local_endpoint(); }

void HttpServer::start() { accept(); }

bool HttpServer::admit() { return ++m_connections <= m_limits.maxConnections || evictOldestIdle(); }

bool HttpServer::evictOldestIdle() {
    std::shared_ptr<HttpSession> oldest = m_idle.takeOldest();
    if (!oldest)
        return false;
    oldest->evict();
    return true;
}

void HttpServer::accept() {
    m_acceptor.async_accept(asio::make_strand(m_ioc), [this](boost::system::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !m_acceptor.is_open())
            return;
        if (!ec) {
            auto session = std::make_shared<HttpSession>(std::move(socket), *this);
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
    m_draining = true;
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
