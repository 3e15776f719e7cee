#pragma once

#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/status.hpp>

#include <memory>
#include <string>

// What the handler answers. The server adds Server, Content-Length and
// Connection itself, and Allow: POST to a 405 that names no Allow.
struct HttpResponse {
    boost::beast::http::status status = boost::beast::http::status::ok;
    std::string body;  // not sent with 204
    std::string contentType = "application/json";
    // Extra fields: WWW-Authenticate, Content-Encoding, X-Request-Id, Retry-After...
    boost::beast::http::fields headers;
    bool closeConnection = false;  // close after this response even if the client keeps alive
    // Released once the response is written or the connection ends: a place
    // the call holds until its reply is off (CallGate::Slot).
    std::shared_ptr<void> keepUntilWritten;
};
