// The HTTP front on its own, with a handler of the test's: what reaches the
// handler and what its reply can carry.
#include "appserver/HttpServer.h"
#include "tests/appserver/TestHttpClient.h"

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace asio = boost::asio;
namespace http = boost::beast::http;

namespace {

// An HttpServer on a free loopback port with its own I/O thread.
class LocalServer {
public:
    explicit LocalServer(HttpServer::Handler handler, HttpLimits limits = {})
        : m_server(m_ioc, {asio::ip::make_address("127.0.0.1"), 0}, std::move(limits), std::move(handler),
                   [](http::status, const std::string& message) { return "{\"refused\":\"" + message + "\"}"; }) {
        m_server.start();
        m_thread = std::thread([this] { m_ioc.run(); });
    }
    // The I/O thread ends once the acceptor and every connection are closed.
    ~LocalServer() {
        m_server.shutdown();
        m_thread.join();
    }
    unsigned short port() const { return m_server.localEndpoint().port(); }

private:
    asio::io_context m_ioc;
    HttpServer m_server;
    std::thread m_thread;
};

TEST(HttpServerTest, TheHandlerGetsTheWholeRequestAndItsReplyCarriesStatusTypeAndHeaders) {
    std::promise<HttpRequest> received;
    LocalServer server([&](HttpRequest request, HttpServer::Reply reply) {
        HttpResponse response;
        response.status = http::status::unauthorized;
        response.body = "negado";
        response.contentType = "text/plain; charset=utf-8";
        response.headers.set(http::field::www_authenticate, "Bearer");
        response.headers.set("X-Request-Id", request.fields["X-Request-Id"]);
        received.set_value(std::move(request));
        reply(std::move(response));
    });
    TestHttpClient client(server.port());
    client.sendRaw("POST /KPU51200.rdmGerenciaProcessoUnidade?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                   "Content-Type: application/json\r\nAuthorization: Bearer abc\r\nx-request-id: 42\r\n"
                   "X-Forwarded-For: 10.0.0.9\r\nAccept-Encoding: gzip\r\nContent-Length: 4\r\n\r\n[1,2");
    const std::optional<TestHttpClient::Response> response = client.readResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->result(), http::status::unauthorized);
    EXPECT_EQ(response->body(), "negado");
    EXPECT_EQ((*response)[http::field::content_type], "text/plain; charset=utf-8");
    EXPECT_EQ((*response)[http::field::www_authenticate], "Bearer");
    EXPECT_EQ((*response)["X-Request-Id"], "42");
    EXPECT_TRUE(response->keep_alive());

    const HttpRequest request = received.get_future().get();
    EXPECT_EQ(request.method, http::verb::post);
    EXPECT_EQ(request.target, "/KPU51200.rdmGerenciaProcessoUnidade?x=1");
    EXPECT_EQ(request.body, "[1,2");
    EXPECT_EQ(request.fields[http::field::authorization], "Bearer abc");
    EXPECT_EQ(request.fields["X-Forwarded-For"], "10.0.0.9");
    EXPECT_EQ(request.fields[http::field::accept_encoding], "gzip");
    EXPECT_EQ(request.fields[http::field::content_type], "application/json");
    EXPECT_EQ(request.peer.address(), asio::ip::make_address("127.0.0.1"));
    EXPECT_EQ(request.peerName, "127.0.0.1:" + std::to_string(request.peer.port()));
}

TEST(HttpServerTest, AGetReachesTheHandlerAndItsRefusalClosesAsTheServersOwnDo) {
    LocalServer server([](HttpRequest request, HttpServer::Reply reply) {
        if (request.target == "/saude") {
            HttpResponse response;
            response.body = "ok";
            response.contentType = "text/plain";
            reply(std::move(response));
        } else {
            reply.refuse(http::status::method_not_allowed, "use POST");
        }
    });
    TestHttpClient client(server.port());
    client.sendRaw("GET /saude HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const std::optional<TestHttpClient::Response> served = client.readResponse();
    ASSERT_TRUE(served);
    EXPECT_EQ(served->result(), http::status::ok);
    EXPECT_EQ(served->body(), "ok");

    client.sendRaw("GET /outro HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const std::optional<TestHttpClient::Response> refused = client.readResponse();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->result(), http::status::method_not_allowed);
    EXPECT_EQ((*refused)[http::field::allow], "POST");
    EXPECT_EQ(refused->body(), "{\"refused\":\"use POST\"}");
    EXPECT_FALSE(refused->keep_alive());
    EXPECT_TRUE(client.waitClosed());
}

}  // namespace
