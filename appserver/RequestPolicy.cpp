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
    // A sender may split the codings over several Transfer-Encoding fields, so they are gathered
    // in header order into one list. The field's absence is no error here.
    auto [field, end] = header.equal_range(http::field::transfer_encoding);
    if (field == end)
        return std::nullopt;
    std::vector<beast::string_view> codings;
    for (; field != end; ++field)
        for (const beast::string_view coding : http::token_list(field->value()))
            codings.push_back(coding);
    // An empty list means the field was present but held no readable coding, and is refused like a
    // wrong last one: "chunked, gzip" ends here with 400.
    if (codings.empty() || !beast::iequals(codings.back(), "chunked"))
        return RequestRefusal{http::status::bad_request,
                              "Requisição inválida: Transfer-Encoding sem \"chunked\" por último, o tamanho do corpo "
                              "não pode ser determinado"};
    // The last coding is chunked by now, so a longer list has something in front of it: "gzip,
    // chunked" gives 501 and names gzip.
    if (codings.size() > 1)
        return RequestRefusal{http::status::not_implemented, "Requisição recusada: a codificação de transferência " +
                                                                 quoted(codings.front()) +
                                                                 " não é suportada (só chunked)"};
    return std::nullopt;
}

// The name part of a Host value: "name:port", "[v6 literal]:port" or either without a port.
beast::string_view hostNameOf(beast::string_view value) {
    // For "[::1]:8211" the bracket is at index 4, so substr(1, 3) gives "::1". Without a closing
    // bracket the whole value is returned, which matches no address.
    if (value.starts_with('[')) {
        const size_t end = value.find(']');
        return end == beast::string_view::npos ? value : value.substr(1, end - 1);
    }
    // "localhost:8211" becomes "localhost"; with no colon rfind() gives npos and the value stays
    // whole.
    return value.substr(0, value.rfind(':'));
}

// The error_code overload reports a host name such as "localhost" through ec, where the other
// overload would throw.
bool isIpLiteral(beast::string_view name) {
    boost::system::error_code ec;
    boost::asio::ip::make_address(std::string(name), ec);
    return !ec;
}

std::optional<RequestRefusal> hostRefusal(const http::request_header<>& header,
                                          const std::vector<std::string>& hostNames) {
    // Counted first, because the lookup further down reads a single field and would hide a second
    // Host.
    const size_t hosts = header.count(http::field::host);
    if (hosts > 1)
        return RequestRefusal{http::status::bad_request, "Requisição inválida: mais de um cabeçalho Host"};
    if (hosts == 0) {
        // HTTP/1.1 requires the field (RFC 9112 3.2); a browser always sends it.
        if (header.version() < 11)
            return std::nullopt;
        return RequestRefusal{http::status::bad_request, "Requisição inválida: falta o cabeçalho Host"};
    }
    // Exactly one Host exists from here on. Only the name is compared, so the port a client writes
    // plays no part in the decision.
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
    // Without a ";" find() gives npos and the whole value is kept. Blanks are trimmed after the
    // cut, so "application/json ; charset=utf-8" matches too, while "application/problem+json"
    // does not, since the entire type is compared.
    beast::string_view type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
        type.remove_suffix(1);
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t'))
        type.remove_prefix(1);
    return beast::iequals(type, "application/json");
}

RequestRefusal badRequest(const std::string& why) { return {http::status::bad_request, "Requisição inválida: " + why}; }

// Beast reads "HTTP/x.y" with any digits; only 1.0 and 1.1 are spoken here.
std::optional<RequestRefusal> versionRefusal(const http::request_header<>& header) {
    if (header.version() == 10 || header.version() == 11)
        return std::nullopt;
    return badRequest("versão HTTP " + std::to_string(header.version() / 10) + "." +
                      std::to_string(header.version() % 10) + " não suportada (use HTTP/1.1)");
}

}  // namespace

std::optional<RequestRefusal> refusalOfUnreadable(const beast::error_code& ec, size_t maxBody, size_t maxHeader) {
    if (ec.category() != http::make_error_code(http::error::bad_method).category())
        return std::nullopt;  // timeouts, resets
    switch (http::error(ec.value())) {
        case http::error::end_of_stream:
        case http::error::partial_message:
        case http::error::need_more:
        case http::error::need_buffer:
        case http::error::stale_parser:
        case http::error::short_read: return std::nullopt;  // the client went away mid-request
        case http::error::body_limit:
            return RequestRefusal{http::status::payload_too_large, "Requisição inválida: corpo maior que o limite de " +
                                                                       std::to_string(maxBody) + " bytes"};
        case http::error::header_limit:
            return RequestRefusal{http::status::request_header_fields_too_large,
                                  "Requisição inválida: cabeçalho maior que o limite de " + std::to_string(maxHeader) +
                                      " bytes"};
        case http::error::bad_line_ending: return badRequest("fim de linha sem CR (o HTTP pede CRLF)");
        case http::error::bad_method:
        case http::error::bad_target: return badRequest("linha de requisição malformada (MÉTODO /alvo HTTP/1.1)");
        case http::error::bad_version:
            return badRequest("versão HTTP ausente ou inválida na linha de requisição (use HTTP/1.1)");
        case http::error::bad_field:
        case http::error::bad_obs_fold:
            return badRequest("nome de cabeçalho inválido (caractere de controle, espaço ou outro fora do permitido)");
        case http::error::bad_value: return badRequest("caractere inválido no valor de um cabeçalho");
        case http::error::bad_content_length:
        case http::error::multiple_content_length:
            return badRequest("Content-Length inválido (um só, número decimal sem sinal, e nunca com "
                              "Transfer-Encoding)");
        case http::error::bad_transfer_encoding: return badRequest("Transfer-Encoding inválido");
        case http::error::bad_chunk:
        case http::error::bad_chunk_extension: return badRequest("corpo chunked malformado");
        default: return badRequest("requisição malformada (" + ec.message() + ")");
    }
}

std::optional<RequestRefusal> refusalOf(const http::request_header<>& header,
                                        const std::vector<std::string>& hostNames) {
    if (auto refusal = versionRefusal(header))
        return refusal;
    if (auto refusal = framingRefusal(header))
        return refusal;
    if (auto refusal = hostRefusal(header, hostNames))
        return refusal;
    if (header.method() == http::verb::get)
        return std::nullopt;
    if (header.method() != http::verb::post)
        return RequestRefusal{http::status::method_not_allowed, kUsePost};
    const auto contentType = header.find(http::field::content_type);
    if (header.count(http::field::content_type) > 1)
        return badRequest("mais de um cabeçalho Content-Type");
    if (contentType == header.end())
        return RequestRefusal{http::status::unsupported_media_type,
                              "Requisição recusada: falta o cabeçalho Content-Type: application/json"};
    if (!isJson(contentType->value()))
        return RequestRefusal{http::status::unsupported_media_type,
                              "Requisição recusada: o corpo deve ter Content-Type: application/json (veio " +
                                  quoted(contentType->value()) + ")"};
    return std::nullopt;
}
