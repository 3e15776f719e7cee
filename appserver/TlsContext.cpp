#include "appserver/TlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace ssl = boost::asio::ssl;

namespace {

// OpenSSL's reasons for the last failure, first to last ("no start line; PEM lib").
std::string why(const boost::system::error_code& ec) {
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        if (const char* reason = ERR_reason_error_string(code)) {
            if (!text.empty())
                text += "; ";
            text += reason;
        }
    }
    return text.empty() ? ec.message() : text;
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
        throw TlsError("certificado " + certificateFile + " ilegível: " + why(ec));
    context->use_private_key_file(keyFile, ssl::context::pem, ec);
    if (ec)
        throw TlsError("chave " + keyFile + " ilegível: " + why(ec));
    if (SSL_CTX_check_private_key(context->native_handle()) != 1) {
        ERR_clear_error();
        throw TlsError("a chave " + keyFile + " não corresponde ao certificado " + certificateFile);
    }
    return context;
}
