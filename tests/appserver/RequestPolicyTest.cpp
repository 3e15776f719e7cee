// Which requests the server refuses on their header alone, without a socket.
#include "appserver/RequestPolicy.h"

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <gtest/gtest.h>

namespace http = boost::beast::http;

namespace {

http::request_header<> headerOf(const std::string& text) {
    http::request_parser<http::string_body> parser;
    boost::beast::error_code ec;
    parser.put(boost::asio::buffer(text), ec);
    if (ec && ec != http::error::need_more)
        throw std::runtime_error("test header does not parse: " + ec.message());
    return parser.get().base();
}

struct Case {
    const char* what;
    std::string header;
    int status;  // 0: served
    const char* messagePart = "";
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

const std::string kPost = "POST /KPU51200.rdmGerenciaProcessoUnidade HTTP/1.1\r\n";
const std::string kJson = "Content-Type: application/json\r\n";
const std::string kLocal = "Host: 127.0.0.1:8211\r\n";
const std::string kLength = "Content-Length: 2\r\n";

const Case kCases[] = {
    {"what the desktop client sends", kPost + kLocal + kJson + kLength, 0},
    {"media type parameters and case", kPost + kLocal + "Content-Type: Application/JSON ; charset=utf-8\r\n" + kLength,
     0},
    {"localhost with a port", kPost + "Host: LocalHost:8211\r\n" + kJson + kLength, 0},
    {"an IPv6 literal", kPost + "Host: [::1]:8211\r\n" + kJson + kLength, 0},
    {"a configured name", kPost + "Host: Servidor.Empresa.lan\r\n" + kJson + kLength, 0},
    {"HTTP/1.0 without Host", "POST /x HTTP/1.0\r\n" + kJson + kLength, 0},
    {"chunked body", kPost + kLocal + kJson + "Transfer-Encoding: chunked\r\n", 0},
    {"a form post", kPost + kLocal + "Content-Type: application/x-www-form-urlencoded\r\n" + kLength, 415,
     "Content-Type: application/json (veio \"application/x-www-form"},
    {"text/plain", kPost + kLocal + "Content-Type: text/plain\r\n" + kLength, 415, "text/plain"},
    {"a type that only starts like JSON", kPost + kLocal + "Content-Type: application/jsonp\r\n" + kLength, 415,
     "application/jsonp"},
    {"no content type", kPost + kLocal + kLength, 415, "falta o cabeçalho Content-Type"},
    {"a name from DNS rebinding", kPost + "Host: ataque.example:8211\r\n" + kJson + kLength, 421,
     "não atende pelo nome \"ataque.example\""},
    {"a name ending like an IP literal", kPost + "Host: 127.0.0.1.nip.io\r\n" + kJson + kLength, 421, "nip.io"},
    {"HTTP/1.1 without Host", kPost + kJson + kLength, 400, "falta o cabeçalho Host"},
    {"two Host fields", kPost + kLocal + kLocal + kJson + kLength, 400, "mais de um cabeçalho Host"},
    {"GET, which the handler answers", "GET /KPU51200.rdmGerenciaProcessoUnidade HTTP/1.1\r\n" + kLocal + "\r\n", 0},
    {"PUT", "PUT /KPU51200.rdmGerenciaProcessoUnidade HTTP/1.1\r\n" + kLocal + kJson + kLength, 405, "use POST"},
    {"GET from a rebound name", "GET / HTTP/1.1\r\nHost: ataque.example\r\n\r\n", 421, "ataque.example"},
    {"a coding without chunked", kPost + kLocal + kJson + "Transfer-Encoding: gzip\r\n" + kLength, 400,
     "sem \"chunked\" por último"},
    {"chunked not last", kPost + kLocal + kJson + "Transfer-Encoding: chunked, gzip\r\n", 400, "por último"},
    {"another coding before chunked", kPost + kLocal + kJson + "Transfer-Encoding: gzip, chunked\r\n", 501,
     "\"gzip\" não é suportada"},
};

class RequestPolicyTest : public ::testing::TestWithParam<Case> {};

TEST_P(RequestPolicyTest, RefusesWhatTheServerMustNotServe) {
    const Case& c = GetParam();
    const std::string header = c.header.ends_with("\r\n\r\n") ? c.header : c.header + "\r\n";
    const std::optional<RequestRefusal> refusal = refusalOf(headerOf(header), {"servidor.empresa.lan"});
    if (c.status == 0) {
        EXPECT_FALSE(refusal) << "refused with " << int(refusal->status) << ": " << refusal->message;
        return;
    }
    ASSERT_TRUE(refusal) << "must be refused with " << c.status;
    EXPECT_EQ(int(refusal->status), c.status) << refusal->message;
    EXPECT_NE(refusal->message.find(c.messagePart), std::string::npos) << refusal->message;
}

INSTANTIATE_TEST_SUITE_P(Headers, RequestPolicyTest, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char c : std::string(info.param.what))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

}  // namespace
