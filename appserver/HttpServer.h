#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/status.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "appserver/HttpLimits.h"
#include "appserver/HttpRequest.h"
#include "appserver/HttpResponse.h"
#include "appserver/IdleConnections.h"

class HttpObserver;

class CallCancellation;
class HttpSession;

// The HTTP/1.1 front, plain or over TLS: accepts, limits and times out connections, hands each
// request it accepts to the handler and writes what it answers. Knows nothing
// of JSON-RPC.
// At the connection limit a newcomer takes the place of the least recently used
// idle connection; only when every connection has a request in flight is it refused.
class HttpServer {
public:
    static constexpr boost::beast::http::status kDropConnection = boost::beast::http::status::unknown;

    // Answers one request, once, from any thread. kDropConnection as the
    // status closes the connection without an answer (fault-injection servers
    // in tests use it).
    class Reply {
    public:
        using Send = std::function<void(HttpResponse response)>;
        using Refuse = std::function<void(boost::beast::http::status status, std::string message)>;
        Reply(Send send, Refuse refuse, std::shared_ptr<CallCancellation> cancellation)
            : m_send(std::move(send)), m_refuse(std::move(refuse)), m_cancellation(std::move(cancellation)) {}
        void operator()(HttpResponse response) const { m_send(std::move(response)); }
        // A JSON body with the status.
        void operator()(boost::beast::http::status status, std::string body) const {
            HttpResponse response;
            response.status = status;
            response.body = std::move(body);
            m_send(std::move(response));
        }
        // Answers as the server's own refusals do: a refusal log line, the
        // Refusal body with the message, and the connection closed.
        void refuse(boost::beast::http::status status, std::string message) const {
            m_refuse(status, std::move(message));
        }
        // Cancelled when the client closes its connection before the answer.
        const std::shared_ptr<CallCancellation>& cancellation() const { return m_cancellation; }

    private:
        Send m_send;
        Refuse m_refuse;
        std::shared_ptr<CallCancellation> m_cancellation;
    };
    // Gets every request that passes the HTTP checks (POST and GET); runs on
    // the connection's strand, so an answer given there at once never waits
    // for the worker queue; must answer through reply exactly once.
    using Handler = std::function<void(HttpRequest request, Reply reply)>;
    // Answer for a request the server refuses itself (limits, verb, headers).
    using Refusal = std::function<std::string(boost::beast::http::status status, const std::string& message)>;

    HttpServer(boost::asio::io_context& ioc, const boost::asio::ip::tcp::endpoint& endpoint, HttpLimits limits,
               Handler handler, Refusal refusal);

    boost::asio::ip::tcp::endpoint localEndpoint() const;
    // Serves HTTPS (TLS 1.2 or later) with the certificate chain and key in
    // these PEM files, before start(); throws TlsError saying what is wrong.
    void useTls(std::string certificateFile, std::string keyFile);
    bool tlsEnabled() const;
    // Reads the files again for the connections to come; on a failure keeps
    // the current certificate and returns why (empty when reloaded).
    std::string reloadTls();
    void start();
    // Stops accepting and closes idle connections; busy ones close after their reply.
    void shutdown();

    // For sessions.
    const HttpLimits& limits() const { return m_limits; }
    const Handler& handler() const { return m_handler; }
    const Refusal& refusal() const { return m_refusal; }
    // Counts a new connection from source in; every admit() is matched by a
    // leave() when the connection ends. Empty when it is within the limits
    // (an idle connection may be evicted to make room), else why it is refused.
    std::string admit(const boost::asio::ip::address& source);
    void leave(const boost::asio::ip::address& source);
    int openConnections() const { return m_connections; }
    bool isTrustedProxy(const boost::asio::ip::address& address) const;
    // Closes the least recently used idle connection; false when none waits.
    bool evictOldestIdle();
    IdleConnections& idleConnections() { return m_idle; }
    bool draining() const { return m_draining; }

    // Who is told of refusals and bytes written (the metrics); set before start().
    void setObserver(HttpObserver* observer) { m_observer = observer; }
    HttpObserver* observer() const { return m_observer; }

private:
    void accept();

    boost::asio::io_context& m_ioc;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_acceptRetry;  // on the acceptor's strand
    HttpLimits m_limits;
    Handler m_handler;
    Refusal m_refusal;
    std::atomic<int> m_connections{0};
    std::mutex m_sourcesMutex;
    std::map<boost::asio::ip::address, int> m_perSource;
    mutable std::mutex m_tlsMutex;
    std::shared_ptr<boost::asio::ssl::context> m_tls;  // null: plain HTTP
    std::string m_certificateFile;
    std::string m_keyFile;
    std::atomic<bool> m_draining{false};
    IdleConnections m_idle;
    HttpObserver* m_observer = nullptr;
    std::mutex m_sessionsMutex;
    std::vector<std::weak_ptr<HttpSession>> m_sessions;
};
