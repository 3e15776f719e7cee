#pragma once

#include <boost/asio/ssl/context.hpp>

#include <memory>
#include <stdexcept>
#include <string>

struct TlsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A server context for HTTPS: TLS 1.2 or later, the certificate chain and the
// private key read from PEM files. Throws TlsError saying which file is wrong
// and why (Portuguese, for the log).
std::shared_ptr<boost::asio::ssl::context> loadTlsContext(const std::string& certificateFile,
                                                          const std::string& keyFile);
