// The HTTP front on its own, with a handler of the test's: what reaches the
// handler and what its reply can carry.
#include "appserver/HttpServer.h"
#include "appserver/CallCancellation.h"
#include "tests/appserver/TestHttpClient.h"

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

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

// Keeps every reply for the test to give, in the order the requests came.
class HeldReplies {
public:
    HttpServer::Handler handler() {
        return [this](HttpRequest request, HttpServer::Reply reply) {
            std::lock_guard lock(m_mutex);
            m_targets.push_back(request.target);
            m_replies.push_back(std::move(reply));
        };
    }
    size_t count() {
        std::lock_guard lock(m_mutex);
        return m_replies.size();
    }
    // Answers request i with its target as the body.
    void answer(size_t i) {
        std::lock_guard lock(m_mutex);
        EXPECT_FALSE(m_replies[i]->cancellation()->cancelled()) << m_targets[i];
        // Answered, the reply lets its connection go: none may outlive the server.
        HttpServer::Reply reply = std::move(*m_replies[i]);
        m_replies[i].reset();
        reply(http::status::ok, m_targets[i]);
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_targets;
    std::vector<std::optional<HttpServer::Reply>> m_replies;
};

std::string get(const std::string& target, const std::string& extra = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

bool eventually(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// What a client or a load balancer can read from a request the server cannot
// take: a 400 that says why, then the connection closed, never silence.
TEST(HttpServerTest, MalformedRequestsGetA400BeforeTheConnectionCloses) {
    LocalServer server([](HttpRequest, HttpServer::Reply reply) { reply(http::status::ok, "served"); });
    const std::string host = "Host: 127.0.0.1\r\n";
    const std::string json = "Content-Type: application/json\r\n";
    const std::string post = "POST /x HTTP/1.1\r\n" + host + json;
    const struct {
        const char* what;
        std::string request;
        const char* messagePart;
    } cases[] = {
        {"no version", "GET /x\r\n" + host + "\r\n", "linha de requisição"},
        {"an unknown version", "GET /x HTTP/2.0\r\n" + host + "\r\n", "versão"},
        {"a version of another protocol", "GET /x FTP/1.1\r\n" + host + "\r\n", "versão"},
        {"a bad prefix", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", "linha de requisição"},
        {"a space before the method", " GET /x HTTP/1.1\r\n" + host + "\r\n", "linha de requisição"},
        {"a control character in a value", "GET /x HTTP/1.1\r\n" + host + "X-A: a\x01b\r\n\r\n", "cabeçalho"},
        {"a control character in a name", "GET /x HTTP/1.1\r\n" + host + "X\x7f: b\r\n\r\n", "cabeçalho"},
        {"a space before the colon", "GET /x HTTP/1.1\r\n" + host + "X-A : b\r\n\r\n", "cabeçalho"},
        {"a negative length", post + "Content-Length: -1\r\n\r\n", "Content-Length"},
        {"an overflowing length", post + "Content-Length: 99999999999999999999999\r\n\r\n", "Content-Length"},
        {"a length that is not a number", post + "Content-Length: dez\r\n\r\n", "Content-Length"},
        {"two different lengths", post + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", "Content-Length"},
        {"a bare line feed", "GET /x HTTP/1.1\n" + host + "\r\n", "versão"},
        {"a bare line feed in the header", "GET /x HTTP/1.1\r\n" + host + "X-A: b\n\r\n", "valor de um cabeçalho"},
        {"Transfer-Encoding and content-length", post + "Transfer-Encoding: chunked\r\ncontent-length: 3\r\n\r\n",
         "Content-Length"},
        {"transfer-encoding and Content-Length", post + "Content-Length: 3\r\ntransfer-encoding: chunked\r\n\r\n",
         "Transfer-Encoding"},
        {"a malformed chunk", post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n", "chunked"},
        {"two Content-Type fields", post + "Content-Type: text/plain\r\nContent-Length: 2\r\n\r\n{}", "Content-Type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestHttpClient client(server.port());
        client.sendRaw(c.request);
        const std::optional<TestHttpClient::Response> refused = client.readResponse(std::chrono::seconds(3));
        ASSERT_TRUE(refused) << "answered, not left waiting or closed without a word";
        EXPECT_EQ(refused->result(), http::status::bad_request);
        EXPECT_NE(refused->body().find(c.messagePart), std::string::npos) << refused->body();
        EXPECT_FALSE(refused->keep_alive());
        EXPECT_TRUE(client.waitClosed());
    }
}

// Requests sent back to back are served one at a time, in order: the next is
// not read while the one before waits for its answer, nor taken for a hang-up.
TEST(HttpServerTest, PipelinedRequestsAreAnsweredInOrderOneAtATime) {
    HeldReplies held;
    LocalServer server(held.handler());
    TestHttpClient client(server.port());
    client.sendRaw(get("/a") + get("/b") + get("/c", "Connection: close\r\n") + get("/never"));
    ASSERT_TRUE(eventually([&] { return held.count() == 1; }));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(held.count(), i + 1) << "one request in flight per connection";
        held.answer(i);
        const std::optional<TestHttpClient::Response> response = client.readResponse();
        ASSERT_TRUE(response) << i;
        EXPECT_EQ(response->body(), std::string("/") + char('a' + i));
        if (i < 2)
            ASSERT_TRUE(eventually([&] { return held.count() == i + 2; }));
    }
    EXPECT_TRUE(client.waitClosed()) << "nothing after Connection: close is served";
    EXPECT_EQ(held.count(), 3u);
}

// At the connection limit a newcomer takes the place of the least recently
// used idle connection; a connection with a call in flight is never taken.
TEST(HttpServerTest, ANewcomerAtTheLimitClosesTheLeastRecentlyUsedIdleConnection) {
    HeldReplies held;
    HttpLimits limits;
    limits.maxConnections = 2;
    LocalServer server(held.handler(), limits);
    size_t answered = 0;
    const auto roundTrip = [&](TestHttpClient& client, const std::string& target) {
        client.sendRaw(get(target));
        EXPECT_TRUE(eventually([&] { return held.count() == answered + 1; }));
        held.answer(answered++);
        const std::optional<TestHttpClient::Response> response = client.readResponse();
        return response && response->body() == target;
    };
    TestHttpClient a(server.port());
    TestHttpClient b(server.port());
    ASSERT_TRUE(roundTrip(a, "/a1"));
    ASSERT_TRUE(roundTrip(b, "/b1"));
    ASSERT_TRUE(roundTrip(a, "/a2"));  // b is now the least recently used
    TestHttpClient c(server.port());
    ASSERT_TRUE(roundTrip(c, "/c1"));
    EXPECT_TRUE(b.waitClosed());
    ASSERT_TRUE(roundTrip(a, "/a3")) << "a was used more recently than b";

    // Both in flight: nothing can make room, and the newcomer is told so.
    a.sendRaw(get("/a4"));
    c.sendRaw(get("/c2"));
    ASSERT_TRUE(eventually([&] { return held.count() == answered + 2; }));
    TestHttpClient d(server.port());
    const std::optional<TestHttpClient::Response> refused = d.readResponse();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->result(), http::status::service_unavailable);
    held.answer(answered);
    held.answer(answered + 1);
    EXPECT_TRUE(a.readResponse());
    EXPECT_TRUE(c.readResponse());
}

// A blocking client socket for a server whose event loop the test steps itself.
struct SteppedClient {
    explicit SteppedClient(asio::io_context& ioc, unsigned short port) : socket(ioc) {
        socket.connect({asio::ip::make_address("127.0.0.1"), port});
    }
    void send(const std::string& bytes) { asio::write(socket, asio::buffer(bytes)); }
    std::string readReply() {
        std::string head;
        asio::read_until(socket, asio::dynamic_buffer(head), "\r\n\r\n");
        return head;
    }
    asio::ip::tcp::socket socket;
};

// The connection taken off the idle list to make room may have received a
// request before its eviction runs: it is served, not closed under the client.
TEST(HttpServerTest, AConnectionWhoseRequestCameBeforeItsEvictionIsServed) {
    asio::io_context ioc;
    HttpLimits limits;
    limits.maxConnections = 1;
    HttpServer server(
        ioc, {asio::ip::make_address("127.0.0.1"), 0}, limits,
        [](HttpRequest request, HttpServer::Reply reply) { reply(http::status::ok, request.target); },
        [](http::status, const std::string& message) { return message; });
    server.start();
    asio::io_context clientIoc;
    SteppedClient a(clientIoc, server.localEndpoint().port());
    // Runs the server's handlers until the client has bytes to read, then until nothing is left to run.
    const auto serveUntilAnswered = [&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (a.socket.available() == 0 && std::chrono::steady_clock::now() < end) {
            ioc.restart();
            ioc.run_one_for(std::chrono::milliseconds(10));
        }
        ioc.restart();
        while (ioc.poll() > 0)
            ioc.restart();
        return a.socket.available() > 0 ? a.readReply() : std::string("(no answer)");
    };
    a.send(get("/um"));
    ASSERT_NE(serveUntilAnswered().find("200 OK"), std::string::npos);  // and a is idle again, listed

    a.send(get("/dois"));  // in the socket, not yet read
    ASSERT_TRUE(server.evictOldestIdle());
    const std::string second = serveUntilAnswered();
    EXPECT_NE(second.find("200 OK"), std::string::npos) << second;
    server.shutdown();
    ioc.restart();
    ioc.poll();
}

}  // namespace
