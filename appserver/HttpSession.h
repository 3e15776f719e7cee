#pragma once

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
#include <string>
#include <variant>

#include "appserver/HttpResponse.h"
#include "appserver/IdleConnections.h"

class CallCancellation;
class HttpServer;

// One connection, plain or TLS: reads a request with a fresh parser (body
// limit, deadline), passes it on, writes the reply, and reads the next one
// while keep-alive holds. Everything runs on the connection's strand.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    // What the connection is doing. Every move it makes:
    //   Starting      -> Idle           accepted within the limits (over TLS: once the handshake is done)
    //                 -> Refusing       over the connection limit
    //                 -> Closed         drained before it started; TLS: the handshake failed, or over a limit
    //   Idle          -> ReadingHeader  the first bytes of a request came
    //                 -> Closed         idle timeout (header timeout before a first request),
    //                                   hang-up, evicted, drained
    //   ReadingHeader -> ReadingBody    the header is complete and accepted
    //                 -> Refusing       the header is refused or malformed
    //                 -> Closed         header timeout, hang-up, evicted, drained
    //   ReadingBody   -> AwaitingReply  the body is complete: the handler has it
    //                 -> Refusing       the body is over the limit or malformed
    //                 -> Closed         request timeout, hang-up
    //   AwaitingReply -> Writing        the handler answered
    //                 -> Refusing       the handler refused
    //                 -> Closed         the client hung up, or the answer is to drop
    //   Writing       -> Idle           written, keep-alive, nothing more read yet
    //                 -> ReadingHeader  written, keep-alive, the next request already read in part
    //                 -> Closed         written without keep-alive, write failed, drained
    //   Refusing      -> Lingering      the refusal is written
    //                 -> Closed         the write failed
    //   Lingering     -> Closed         the client has finished sending, or 2 s passed, or drained
    // Closed is final. From ReadingBody to the end of Writing a request is in
    // flight: a drain lets it finish; evict() takes only Idle, ReadingHeader
    // and Starting over TLS (the handshake), the states in which the
    // connection is on the server's idle list.
    enum class State {
        Starting,
        Idle,
        ReadingHeader,
        ReadingBody,
        AwaitingReply,
        Writing,
        Refusing,
        Lingering,
        Closed
    };

    // tls null: plain HTTP.
    HttpSession(boost::asio::ip::tcp::socket socket, HttpServer& server,
                std::shared_ptr<boost::asio::ssl::context> tls = nullptr);
    ~HttpSession();

    void start();
    // From the server's shutdown: closes the connection now unless a request
    // is in flight, else after that request's reply.
    void drain();
    // From the server at its connection limit, with the generation of the
    // listing it took off the idle list: closes the connection if it is still
    // in that listing, else lets the next idle one make room.
    void evict(unsigned generation);

private:
    using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;
    using Stream = std::variant<boost::beast::tcp_stream, TlsStream>;
    static Stream streamOver(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context* tls);
    // The TCP layer, under TLS or not: timeouts, the socket, the executor.
    boost::beast::tcp_stream& tcp() {
        return std::visit(
            [](auto& stream) -> boost::beast::tcp_stream& { return boost::beast::get_lowest_layer(stream); }, m_stream);
    }
    // Runs io(stream) with the stream requests and replies go through.
    template <class Io>
    void withStream(Io&& io) {
        std::visit(io, m_stream);
    }
    void handshake();
    void startHeaderDeadline();
    // The log line and the counter of a refusal.
    void noteRefusal(boost::beast::http::status status, const std::string& message);

    void moveTo(State next);
    bool inFlight() const;
    void readHeader();
    bool headerIsBuffered() const;
    void awaitRequest();
    void onHeader(boost::beast::error_code ec);
    void endAfterReadError(boost::beast::error_code ec);
    void readBody();
    void onBody(boost::beast::error_code ec);
    void watchForHangUp(std::shared_ptr<CallCancellation> cancellation);
    void onReadableWhileAwaiting(boost::beast::error_code ec, std::shared_ptr<CallCancellation> cancellation);
    void watchForEndOfStream(unsigned request, std::shared_ptr<CallCancellation> cancellation);
    bool peerHasClosed();
    void cancelCall(std::shared_ptr<CallCancellation> cancellation);
    void refuse(boost::beast::http::status status, const std::string& message);
    void write(HttpResponse response, bool keepAlive);
    void onWrite(boost::beast::error_code ec, bool keepAlive);
    void close();
    void linger();

    std::shared_ptr<boost::asio::ssl::context> m_tls;  // kept while the connection uses it
    Stream m_stream;
    HttpServer& m_server;
    State m_state = State::Starting;
    std::string m_notAdmitted;  // why the server refused the connection; empty when admitted
    std::chrono::steady_clock::time_point m_headerDeadline;  // of the header being read or awaited
    unsigned m_requests = 0;                                 // read whole on this connection
    boost::beast::flat_buffer m_buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> m_parser;
    std::shared_ptr<boost::beast::http::response<boost::beast::http::string_body>> m_response;
    std::shared_ptr<void> m_keepUntilWritten;  // the response's, while it is written
    boost::asio::ip::tcp::endpoint m_peerEndpoint;
    std::string m_peer;
    IdleConnections::Entry m_idleEntry;
};
