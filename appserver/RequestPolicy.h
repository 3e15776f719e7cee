#pragma once

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>

#include <optional>
#include <string>
#include <vector>

// Which requests the server takes at all, judged on the header before any
// body is read: framing it can read, a Host name it answers to, GET or POST,
// and a POST with a JSON body. The last two keep browsers out: a web page can
// send a "simple" cross-origin POST only with a form or text content type,
// and a page that reaches the server through DNS rebinding names its own host.
// GETs go on to the handler, which answers kUsePost (405) to those it does
// not serve.
inline constexpr const char* kUsePost = "Requisição inválida: use POST /<ServerName>";

struct RequestRefusal {
    boost::beast::http::status status;
    std::string message;  // Portuguese, for the client and the log
};

// What a request the parser could not read gets before its connection
// closes: 400 saying what was wrong (413 for a body over maxBody, 431 for a
// header over its limit); nothing for a read that ended because the client
// went away or time ran out.
std::optional<RequestRefusal> refusalOfUnreadable(const boost::beast::error_code& ec, size_t maxBody, size_t maxHeader);

// hostNames: the names accepted besides IP literals and "localhost"
// (case-insensitive).
std::optional<RequestRefusal> refusalOf(const boost::beast::http::request_header<>& header,
                                        const std::vector<std::string>& hostNames);
