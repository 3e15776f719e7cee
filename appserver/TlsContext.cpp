#include "appserver/TlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace ssl = boost::asio::ssl;

namespace {

struct Failure {
    std::string reasons;  // OpenSSL's ("no start line (PEM routines)")
    bool keyMismatch = false;
};

// Asio keeps OpenSSL's error in ec; anything left in the queue is added and cleared.
Failure failureOf(const boost::system::error_code& ec) {
    Failure failure{ec.message(), false};
    failure.keyMismatch = ec.category() == boost::asio::error::get_ssl_category() &&
                          ERR_GET_REASON(static_cast<unsigned long>(ec.value())) == X509_R_KEY_VALUES_MISMATCH;
    while (const unsigned long code = ERR_get_error())
        if (const char* reason = ERR_reason_error_string(code))
            failure.reasons += std::string("; ") + reason;
    return failure;
}

}  // namespace

std::shared_ptr<ssl::context> loadTlsContext(const std::string& certificateFile, const std::string& keyFile) {
    auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                         ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
    if (SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION) != 1)
        throw TlsError("não foi possível exigir TLS 1.2 ou mais novo");
    boost::system::error_code ec;
    context->use_certificate_chain_file(certificateFile, ec);
    if (ec)
        throw TlsError("certificado " + certificateFile + " ilegível: " + failureOf(ec).reasons);
    context->use_private_key_file(keyFile, ssl::context::pem, ec);
    if (ec) {
        const Failure failure = failureOf(ec);
        if (failure.keyMismatch)
            throw TlsError("a chave " + keyFile + " não corresponde ao certificado " + certificateFile);
        throw TlsError("chave " + keyFile + " ilegível: " + failure.reasons);
    }
    if (SSL_CTX_check_private_key(context->native_handle()) != 1) {
        ERR_clear_error();
        throw TlsError("a chave " + keyFile + " não corresponde ao certificado " + certificateFile);
    }
    return context;
}
