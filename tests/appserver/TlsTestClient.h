#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <optional>
#include <string>
#include <string_view>

// One HTTPS request to a server on 127.0.0.1, as a careful client makes it:
// the chain verified against one CA file and the name 127.0.0.1 checked.
// Every wait is bounded. It shares no code with the product's client.
struct TlsAttempt {
    std::string failure;  // empty when the handshake and the exchange succeeded
    bool handshakeFailed = false;
    std::optional<boost::beast::http::response<boost::beast::http::string_body>> response;
};

struct TlsClientOptions {
    std::string caFile;
    // The newest protocol the client offers (TLS1_1_VERSION...); 0: the library's newest.
    int maxVersion = 0;
    std::string sourceAddress = "127.0.0.1";  // another loopback address stands for another machine
};

TlsAttempt tlsPost(unsigned short port, const TlsClientOptions& options, std::string_view target,
                   std::string_view body);
// Sends the request, then hangs up as a well-behaved TLS client does (close_notify, then the socket
// closed) without waiting for the answer; the attempt has no response.
TlsAttempt tlsPostAndHangUp(unsigned short port, const TlsClientOptions& options, std::string_view target,
                            std::string_view body);
