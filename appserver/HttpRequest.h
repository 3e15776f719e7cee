#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/verb.hpp>

#include <string>

// A request that passed the server's HTTP checks, as the handler gets it.
struct HttpRequest {
    boost::beast::http::verb method = boost::beast::http::verb::post;
    std::string target;
    // Every header field as received (Authorization, X-Forwarded-For,
    // X-Request-Id, Accept-Encoding, Content-Type...); look-ups ignore case.
    boost::beast::http::fields fields;
    std::string body;
    boost::asio::ip::tcp::endpoint peer;  // the socket's remote end
    std::string peerName;                 // "address:port" as the log writes it ("?" when unknown)
};
