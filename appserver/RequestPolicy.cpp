#include "appserver/RequestPolicy.h"

#include "appserver/QuotedValue.h"

#include <boost/asio/ip/address.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/rfc7230.hpp>

#include <algorithm>

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

std::string quoted(beast::string_view value) {
    return quotedValue(QString::fromUtf8(value.data(), qsizetype(value.size()))).toStdString();
}

// RFC 9112 6.3: when chunked is not the last transfer coding the body's
// length cannot be known, and the answer must be 400. Chunked alone is the
// only coding the server reads; any other before it is one it does not
// implement, 501 (6.1).
std::optional<RequestRefusal> framingRefusal(const http::request_header<>& header) {
    auto [field, end] = header.equal_range(http::field::transfer_encoding);
    if (field == end)
        return std::nullopt;
    std::vector<beast::string_view> codings;
    for (; field != end; ++field)
        for (const beast::string_view coding : http::token_list(field->value()))
            codings.push_back(coding);
    if (codings.empty() || !beast::iequals(codings.back(), "chunked"))
        return RequestRefusal{http::status::bad_request,
                              "Requisição inválida: Transfer-Encoding sem \"chunked\" por último, o tamanho do corpo "
                              "não pode ser determinado"};
    if (codings.size() > 1)
        return RequestRefusal{http::status::not_implemented, "Requisição recusada: a codificação de transferência " +
                                                                 quoted(codings.front()) +
                                                                 " não é suportada (só chunked)"};
    return std::nullopt;
}

// The name part of a Host value: "name:port", "[v6 literal]:port" or either without a port.
beast::string_view hostNameOf(beast::string_view value) {
    if (value.starts_with('[')) {
        const size_t end = value.find(']');
        return end == beast::string_view::npos ? value : value.substr(1, end - 1);
    }
    return value.substr(0, value.rfind(':'));
}

bool isIpLiteral(beast::string_view name) {
    boost::system::error_code ec;
    boost::asio::ip::make_address(std::string(name), ec);
    return !ec;
}

std::optional<RequestRefusal> hostRefusal(const http::request_header<>& header,
                                          const std::vector<std::string>& hostNames) {
    const size_t hosts = header.count(http::field::host);
    if (hosts > 1)
        return RequestRefusal{http::status::bad_request, "Requisição inválida: mais de um cabeçalho Host"};
    if (hosts == 0) {
        // HTTP/1.1 requires the field (RFC 9112 3.2); a browser always sends it.
        if (header.version() < 11)
            return std::nullopt;
        return RequestRefusal{http::status::bad_request, "Requisição inválida: falta o cabeçalho Host"};
    }
    const beast::string_view name = hostNameOf(header[http::field::host]);
    const bool known = isIpLiteral(name) || beast::iequals(name, "localhost") ||
                       std::any_of(hostNames.begin(), hostNames.end(),
                                   [name](const std::string& allowed) { return beast::iequals(name, allowed); });
    if (known)
        return std::nullopt;
    return RequestRefusal{http::status::misdirected_request,
                          "Requisição recusada: este servidor não atende pelo nome " + quoted(name) +
                              " (aceita endereços IP, localhost e os nomes dados com --host-name)"};
}

// The media type without parameters ("application/json; charset=utf-8").
bool isJson(beast::string_view contentType) {
    beast::string_view type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
        type.remove_suffix(1);
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t'))
        type.remove_prefix(1);
    return beast::iequals(type, "application/json");
}

}  // namespace

std::optional<RequestRefusal> refusalOf(const http::request_header<>& header,
                                        const std::vector<std::string>& hostNames) {
    if (auto refusal = framingRefusal(header))
        return refusal;
    if (auto refusal = hostRefusal(header, hostNames))
        return refusal;
    if (header.method() == http::verb::get)
        return std::nullopt;
    if (header.method() != http::verb::post)
        return RequestRefusal{http::status::method_not_allowed, kUsePost};
    const auto contentType = header.find(http::field::content_type);
    if (contentType == header.end())
        return RequestRefusal{http::status::unsupported_media_type,
                              "Requisição recusada: falta o cabeçalho Content-Type: application/json"};
    if (!isJson(contentType->value()))
        return RequestRefusal{http::status::unsupported_media_type,
                              "Requisição recusada: o corpo deve ter Content-Type: application/json (veio " +
                                  quoted(contentType->value()) + ")"};
    return std::nullopt;
}
