#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <memory>
#include <optional>
#include <string>

#include "appserver/HttpResponse.h"
#include "appserver/IdleConnections.h"

class CallCancellation;
class HttpServer;

// One connection: reads a request with a fresh parser (body limit, deadline),
// passes it on, writes the reply, and reads the next one while keep-alive
// holds. Everything runs on the connection's strand.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(boost::asio::ip::tcp::socket socket, HttpServer& server);
    ~HttpSession();

    void start();
    // From the server's shutdown: closes the connection now unless a request
    // is in flight (its header complete), else after that request's reply.
    void drain();
    // From the server at its connection limit: closes the connection if it is
    // still idle, else lets the next idle one make room.
    void evict();

private:
    void readHeader();
    void awaitRequest();
    void onHeader(boost::beast::error_code ec);
    void endAfterReadError(boost::beast::error_code ec);
    void readBody();
    void onBody(boost::beast::error_code ec);
    void watchForHangUp(std::shared_ptr<CallCancellation> cancellation);
    void onReadableWhileAwaiting(boost::beast::error_code ec, std::shared_ptr<CallCancellation> cancellation);
    bool peerHasClosed();
    void cancelCall(std::shared_ptr<CallCancellation> cancellation);
    void refuse(boost::beast::http::status status, const std::string& message);
    void write(HttpResponse response, bool keepAlive);
    void onWrite(boost::beast::error_code ec, bool keepAlive);
    void close();
    void linger();

    boost::beast::tcp_stream m_stream;
    HttpServer& m_server;
    boost::beast::flat_buffer m_buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> m_parser;
    std::shared_ptr<boost::beast::http::response<boost::beast::http::string_body>> m_response;
    boost::asio::ip::tcp::endpoint m_peerEndpoint;
    std::string m_peer;
    bool m_busy = false;
    bool m_closed = false;
    bool m_overLimit = false;
    bool m_lingerAfterWrite = false;  // the client may still be sending what we refused
    bool m_awaitingReply = false;     // a call for this connection is queued or running
    bool m_awaitingRequest = false;   // reading the first bytes of the next request
    IdleConnections::Entry m_idleEntry;
};
