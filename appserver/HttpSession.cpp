#include "appserver/HttpSession.h"

#include "appserver/CallCancellation.h"
#include "appserver/CallLog.h"
#include "appserver/HttpObserver.h"
#include "appserver/HttpServer.h"
#include "appserver/RequestPolicy.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffer_traits.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <poll.h>

#include <cassert>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

constexpr unsigned kHeaderLimit = 16 * 1024;
// How often an abandoned call that is still running is interrupted again.
constexpr std::chrono::milliseconds kInterruptRetry{10};
// What an idle connection reads of its next request at first; the header read goes on from there.
constexpr size_t kFirstRead = 512;
constexpr size_t kLingerRead = 4096;
// How often a TLS connection with unread bytes is checked for its end while its call runs.
constexpr std::chrono::milliseconds kEndOfStreamCheck{50};

}  // namespace

HttpSession::Stream HttpSession::streamOver(asio::ip::tcp::socket socket, asio::ssl::context* tls) {
    if (tls)
        return Stream(std::in_place_index<1>, std::move(socket), *tls);
    return Stream(std::in_place_index<0>, std::move(socket));
}

HttpSession::HttpSession(asio::ip::tcp::socket socket, HttpServer& server, std::shared_ptr<asio::ssl::context> tls)
    : m_tls(std::move(tls)), m_stream(streamOver(std::move(socket), m_tls.get())), m_server(server) {
    boost::system::error_code ec;
    // Replies go out in one write; do not let a last partial segment wait for an ACK.
    tcp().socket().set_option(asio::ip::tcp::no_delay(true), ec);
    m_peerEndpoint = tcp().socket().remote_endpoint(ec);
    m_peer = ec ? std::string("?") : m_peerEndpoint.address().to_string() + ":" + std::to_string(m_peerEndpoint.port());
    m_notAdmitted = m_server.admit(m_peerEndpoint.address());
    // The first header (over TLS, the handshake too) is counted from the connection.
    const HttpLimits& limits = m_server.limits();
    m_headerDeadline = std::chrono::steady_clock::now() + std::min(limits.headerTimeout, limits.idleTimeout);
}

HttpSession::~HttpSession() {
    m_server.idleConnections().remove(m_idleEntry);
    m_server.leave(m_peerEndpoint.address());
}

// Every listed move; anything else is a fault in this file.
void HttpSession::moveTo(State next) {
    using S = State;
    [[maybe_unused]] const bool listed = [&] {
        switch (m_state) {
            case S::Starting: return next == S::Idle || next == S::Refusing || next == S::Closed;
            case S::Idle: return next == S::ReadingHeader || next == S::Closed;
            case S::ReadingHeader: return next == S::ReadingBody || next == S::Refusing || next == S::Closed;
            case S::ReadingBody: return next == S::AwaitingReply || next == S::Refusing || next == S::Closed;
            case S::AwaitingReply: return next == S::Writing || next == S::Refusing || next == S::Closed;
            case S::Writing: return next == S::Idle || next == S::ReadingHeader || next == S::Closed;
            case S::Refusing: return next == S::Lingering || next == S::Closed;
            case S::Lingering: return next == S::Closed;
            case S::Closed: return false;
        }
        return false;
    }();
    assert(listed && "HttpSession: a move not listed in HttpSession.h");
    m_state = next;
}

bool HttpSession::inFlight() const {
    return m_state == State::ReadingBody || m_state == State::AwaitingReply || m_state == State::Writing ||
           m_state == State::Refusing;
}

void HttpSession::start() {
    asio::dispatch(tcp().get_executor(), [self = shared_from_this()] {
        if (!self->m_notAdmitted.empty() && self->m_tls) {
            // A refusal over TLS would cost a handshake for every connection of a flood.
            self->noteRefusal(http::status::service_unavailable, self->m_notAdmitted);
            self->close();
        } else if (!self->m_notAdmitted.empty()) {
            self->refuse(http::status::service_unavailable, self->m_notAdmitted);
        } else if (self->m_tls) {
            self->handshake();
        } else {
            self->readHeader();
        }
    });
}

void HttpSession::drain() {
    asio::post(tcp().get_executor(), [self = shared_from_this()] {
        // A request whose header is complete is in flight: it gets its answer
        // (within the request timeout), then the connection closes. Anything
        // less, such as a header trickling in, does not hold the exit up.
        if (!self->inFlight())
            self->close();
    });
}

void HttpSession::evict(unsigned generation) {
    asio::post(tcp().get_executor(), [self = shared_from_this(), generation] {
        if (self->m_state == State::Closed)
            return;
        // Taken off the list, the connection may have gone on meanwhile: its
        // request read, or even answered and the connection idle again (a new
        // listing, among the most recently used), or bytes of a request
        // waiting to be read. Then it is served, and the next idle connection
        // makes room instead.
        // A header that was coming in when taken may still be: its connection goes.
        beast::error_code ec;
        const bool sameListing = self->m_idleEntry.generation() == generation;
        const bool stillIdle =
            sameListing && ((self->m_state == State::Idle && self->tcp().socket().available(ec) == 0) ||
                            self->m_state == State::ReadingHeader || self->m_state == State::Starting);
        if (stillIdle)
            self->close();
        else
            self->m_server.evictOldestIdle();
    });
}

void HttpSession::readHeader() {
    if (m_server.draining()) {
        close();
        return;
    }
    if (m_buffer.size() == 0) {
        awaitRequest();
        return;
    }
    moveTo(State::ReadingHeader);
    // A header still to come over the network may never come: until it does,
    // the connection may go to make room. One already read whole may not.
    if (!headerIsBuffered())
        m_server.idleConnections().add(m_idleEntry, weak_from_this(), IdleConnections::Kind::Unproven);
    m_parser.emplace();
    m_parser->body_limit(m_server.limits().maxBody);
    m_parser->header_limit(kHeaderLimit);
    tcp().expires_at(m_headerDeadline);
    withStream([&](auto& stream) {
        http::async_read_header(stream, m_buffer, *m_parser,
                                [self = shared_from_this()](beast::error_code ec, size_t) { self->onHeader(ec); });
    });
}

// The handshake counts against the header deadline: a client that speaks no
// TLS (plain HTTP to this port) fails it and is closed without an answer.
void HttpSession::handshake() {
    tcp().expires_at(m_headerDeadline);
    m_server.idleConnections().add(m_idleEntry, weak_from_this(), IdleConnections::Kind::Unproven);
    std::get<TlsStream>(m_stream).async_handshake(asio::ssl::stream_base::server,
                                                  [self = shared_from_this()](beast::error_code ec) {
                                                      self->m_server.idleConnections().remove(self->m_idleEntry);
                                                      if (ec)
                                                          self->close();
                                                      else
                                                          self->readHeader();
                                                  });
}

void HttpSession::startHeaderDeadline() {
    m_headerDeadline = std::chrono::steady_clock::now() + m_server.limits().headerTimeout;
}

bool HttpSession::headerIsBuffered() const {
    const auto data = beast::buffers_front(m_buffer.data());
    return std::string_view(static_cast<const char*>(data.data()), data.size()).find("\r\n\r\n") !=
           std::string_view::npos;
}

// Idle until the next request's first bytes: the connection may be closed to
// make room for a newcomer, and holds no buffer nor parser meanwhile.
void HttpSession::awaitRequest() {
    m_parser.reset();
    m_buffer.shrink_to_fit();
    moveTo(State::Idle);
    // A connection that has not sent a whole request yet is given only the
    // header deadline, and goes first when room is needed.
    const bool keptAlive = m_requests > 0;
    m_server.idleConnections().add(m_idleEntry, weak_from_this(),
                                   keptAlive ? IdleConnections::Kind::KeptAlive : IdleConnections::Kind::Unproven);
    const HttpLimits& limits = m_server.limits();
    if (keptAlive)
        tcp().expires_after(limits.idleTimeout);
    else
        tcp().expires_at(m_headerDeadline);
    withStream([&](auto& stream) {
        stream.async_read_some(m_buffer.prepare(kFirstRead),
                               [self = shared_from_this()](beast::error_code ec, size_t bytes) {
                                   self->m_server.idleConnections().remove(self->m_idleEntry);
                                   self->m_buffer.commit(bytes);
                                   if (ec) {
                                       self->close();
                                       return;
                                   }
                                   // A later request's header is counted from its first byte.
                                   if (self->m_requests > 0)
                                       self->startHeaderDeadline();
                                   self->readHeader();
                               });
    });
}

// A request the parser cannot read is answered before the connection closes;
// a read that ended with the client gone or the time out just closes it.
void HttpSession::endAfterReadError(beast::error_code ec) {
    if (const std::optional<RequestRefusal> refusal = refusalOfUnreadable(ec, m_server.limits().maxBody, kHeaderLimit))
        refuse(refusal->status, refusal->message);
    else
        close();
}

void HttpSession::onHeader(beast::error_code ec) {
    m_server.idleConnections().remove(m_idleEntry);
    if (ec) {
        endAfterReadError(ec);
        return;
    }
    if (const std::optional<RequestRefusal> refusal = refusalOf(m_parser->get(), m_server.limits().hostNames)) {
        refuse(refusal->status, refusal->message);
        return;
    }
    moveTo(State::ReadingBody);
    tcp().expires_after(m_server.limits().requestTimeout);
    // Clients such as curl wait for "100 Continue" before sending a larger body.
    if (beast::iequals(m_parser->get()[http::field::expect], "100-continue")) {
        auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
        withStream([&](auto& stream) {
            http::async_write(stream, *interim, [self = shared_from_this(), interim](beast::error_code ec, size_t) {
                if (ec)
                    self->close();
                else
                    self->readBody();
            });
        });
        return;
    }
    readBody();
}

void HttpSession::readBody() {
    withStream([&](auto& stream) {
        http::async_read(stream, m_buffer, *m_parser,
                         [self = shared_from_this()](beast::error_code ec, size_t) { self->onBody(ec); });
    });
}

void HttpSession::onBody(beast::error_code ec) {
    if (ec) {
        endAfterReadError(ec);
        return;
    }
    tcp().expires_never();
    http::request<http::string_body> message = m_parser->release();
    const bool keepAlive = message.keep_alive();
    ++m_requests;
    HttpRequest request;
    request.method = message.method();
    request.target = std::string(message.target());
    request.body = std::move(message.body());
    request.fields = std::move(static_cast<http::fields&>(message));
    request.peer = m_peerEndpoint;
    request.peerName = m_peer;
    auto self = shared_from_this();
    auto cancellation = std::make_shared<CallCancellation>();
    // Either answer comes back to the strand, ends the hang-up watch and is written.
    const auto onStrand = [self](auto answer) {
        asio::post(self->tcp().get_executor(), [self, answer = std::move(answer)]() mutable {
            if (self->m_state != State::AwaitingReply)
                return;  // closed meanwhile
            beast::error_code ignored;
            self->tcp().socket().cancel(ignored);  // the hang-up watch
            answer();
        });
    };
    HttpServer::Reply reply(
        [self, onStrand, keepAlive](HttpResponse response) {
            onStrand([self, keepAlive, response = std::move(response)]() mutable {
                if (response.status == HttpServer::kDropConnection)
                    self->close();
                else
                    self->write(std::move(response), keepAlive);
            });
        },
        [self, onStrand](http::status status, std::string message) {
            onStrand([self, status, message = std::move(message)] { self->refuse(status, message); });
        },
        cancellation);
    moveTo(State::AwaitingReply);
    watchForHangUp(cancellation);
    m_server.handler()(std::move(request), std::move(reply));
}

// While its call waits or runs the connection is not read; a client that
// closes it meanwhile has given up on the answer, and the work for it stops.
void HttpSession::watchForHangUp(std::shared_ptr<CallCancellation> cancellation) {
    tcp().socket().async_wait(asio::ip::tcp::socket::wait_read,
                              [self = shared_from_this(), cancellation](beast::error_code ec) mutable {
                                  self->onReadableWhileAwaiting(ec, std::move(cancellation));
                              });
}

void HttpSession::onReadableWhileAwaiting(beast::error_code ec, std::shared_ptr<CallCancellation> cancellation) {
    if (ec == asio::error::operation_aborted || m_state != State::AwaitingReply)
        return;
    if (!ec && !peerHasClosed()) {
        // Readiness can be stale; a pipelined next request waits in the socket for its turn.
        if (!tcp().socket().available(ec))
            watchForHangUp(std::move(cancellation));
        else if (m_tls)
            watchForEndOfStream(m_requests, std::move(cancellation));
        return;
    }
    close();
    cancelCall(std::move(cancellation));
}

// Over TLS a client that hangs up sends a record (close_notify) before its
// FIN, and the record cannot be read apart from the stream; with bytes
// pending the socket stays readable, so the end is looked for on a timer.
void HttpSession::watchForEndOfStream(unsigned request, std::shared_ptr<CallCancellation> cancellation) {
    auto timer = std::make_shared<asio::steady_timer>(tcp().get_executor(), kEndOfStreamCheck);
    timer->async_wait([self = shared_from_this(), timer, request, cancellation](beast::error_code ec) mutable {
        if (ec || self->m_state != State::AwaitingReply || self->m_requests != request)
            return;  // answered meanwhile
        if (!self->peerHasClosed()) {
            self->watchForEndOfStream(request, std::move(cancellation));
            return;
        }
        self->close();
        self->cancelCall(std::move(cancellation));
    });
}

void HttpSession::cancelCall(std::shared_ptr<CallCancellation> cancellation) {
    if (!cancellation->cancel())
        return;
    auto retry = std::make_shared<asio::steady_timer>(tcp().get_executor(), kInterruptRetry);
    retry->async_wait([self = shared_from_this(), retry, cancellation](beast::error_code ec) mutable {
        if (!ec)
            self->cancelCall(std::move(cancellation));
    });
}

// Only a peek tells the end of the stream from no data yet; over TLS, where
// bytes come before the end, the kernel's note that the peer shut its side.
bool HttpSession::peerHasClosed() {
    auto& socket = tcp().socket();
    if (m_tls) {
        pollfd watched{socket.native_handle(), POLLRDHUP, 0};
        if (::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)))
            return true;
    }
    beast::error_code ec;
    char byte = 0;
    socket.non_blocking(true, ec);
    socket.receive(asio::buffer(&byte, 1), asio::socket_base::message_peek, ec);
    beast::error_code ignored;
    socket.non_blocking(false, ignored);
    return ec && ec != asio::error::would_block;
}

void HttpSession::noteRefusal(http::status status, const std::string& message) {
    calllog::refusal(int(status), m_peer, QString::fromStdString(message));
    if (HttpObserver* observer = m_server.observer())
        observer->refused(int(status));
}

void HttpSession::refuse(http::status status, const std::string& message) {
    noteRefusal(status, message);
    moveTo(State::Refusing);
    HttpResponse response;
    response.status = status;
    response.body = m_server.refusal()(status, message);
    write(std::move(response), false);
}

void HttpSession::write(HttpResponse response, bool keepAlive) {
    if (m_state != State::Refusing)
        moveTo(State::Writing);
    keepAlive = keepAlive && !response.closeConnection && !m_server.draining();
    m_keepUntilWritten = std::move(response.keepUntilWritten);
    m_response = std::make_shared<http::response<http::string_body>>(response.status, 11);
    for (const auto& field : response.headers)
        m_response->insert(field.name_string(), field.value());
    m_response->set(http::field::server, "appserver");
    if (response.status == http::status::method_not_allowed && m_response->count(http::field::allow) == 0)
        m_response->set(http::field::allow, "POST");
    if (response.status != http::status::no_content) {
        m_response->set(http::field::content_type, response.contentType);
        m_response->body() = std::move(response.body);
    }
    m_response->keep_alive(keepAlive);
    m_response->prepare_payload();
    tcp().expires_after(m_server.limits().requestTimeout);
    withStream([&](auto& stream) {
        http::async_write(stream, *m_response,
                          [self = shared_from_this(), keepAlive](beast::error_code ec, size_t written) {
                              if (HttpObserver* observer = self->m_server.observer())
                                  observer->wrote(written);
                              self->onWrite(ec, keepAlive);
                          });
    });
}

void HttpSession::onWrite(beast::error_code ec, bool keepAlive) {
    m_response.reset();
    m_keepUntilWritten.reset();
    if (m_state == State::Closed)
        return;
    if (!ec && m_state == State::Refusing) {
        moveTo(State::Lingering);
        tcp().expires_after(std::chrono::seconds(2));
        linger();
        return;
    }
    if (ec || !keepAlive) {
        close();
        return;
    }
    startHeaderDeadline();  // for a pipelined request already here; else the idle wait comes first
    readHeader();
}

// Closing with unread input would reset the connection and could destroy the
// refusal before the client reads it: stop sending, read what is left, then close.
void HttpSession::linger() {
    if (m_state == State::Closed)
        return;
    beast::error_code ignored;
    tcp().socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    // Read into the buffer's spare room and never committed: discarded.
    tcp().async_read_some(m_buffer.prepare(kLingerRead), [self = shared_from_this()](beast::error_code ec, size_t) {
        if (ec)
            self->close();
        else
            self->linger();
    });
}

void HttpSession::close() {
    if (m_state == State::Closed)
        return;
    moveTo(State::Closed);
    beast::error_code ignored;
    tcp().socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    tcp().close();
}
