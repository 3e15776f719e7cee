// Any byte stream into a real HttpServer connection on loopback, sent in
// random chunks, with the client hanging up or half-closing anywhere: the
// connection never breaks its state rules (checked in the build the fuzz
// script makes, asserts on) nor memory, and once the client is gone the
// server holds no connection.
// Input: 4 bytes seed the chunk sizes, 1 byte says how the client ends, the
// rest is what it sends.
#include "appserver/HttpServer.h"
#include "fuzz/FuzzCheck.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

struct Harness {
    asio::io_context ioc;
    std::vector<HttpServer::Reply> later;  // answered after the next chunk
    std::unique_ptr<HttpServer> server;

    Harness() {
        HttpLimits limits;
        limits.maxBody = 4096;
        limits.maxConnections = 4;
        server = std::make_unique<HttpServer>(
            ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), limits,
            [this](HttpRequest request, HttpServer::Reply reply) { answer(std::move(request), std::move(reply)); },
            [](http::status, const std::string& message) { return message; });
        server->start();
    }

    // The target picks the kind of answer, so that the fuzzer reaches each.
    void answer(HttpRequest request, HttpServer::Reply reply) {
        if (request.target.starts_with("/drop")) {
            reply(HttpServer::kDropConnection, {});
        } else if (request.target.starts_with("/refuse")) {
            reply.refuse(http::status::bad_request, "recusada");
        } else if (request.target.starts_with("/later")) {
            later.push_back(std::move(reply));
        } else {
            HttpResponse response;
            response.body = std::move(request.body);
            response.headers.set("X-Request-Id", request.fields["X-Request-Id"]);
            response.closeConnection = request.target.starts_with("/close");
            reply(std::move(response));
        }
    }

    void answerLater() {
        for (HttpServer::Reply& reply : std::exchange(later, {}))
            reply(http::status::ok, "depois");
    }

    // Runs what is ready on the server and reads (and drops) what it sent.
    void step(tcp::socket& client) {
        ioc.restart();
        while (ioc.poll() > 0)
            ioc.restart();
        char sink[4096];
        boost::system::error_code ec;
        if (client.is_open())
            while (client.read_some(asio::buffer(sink), ec) > 0) {
            }
    }
};

Harness* g_harness = nullptr;

enum class Ending : uint8_t { Close, HalfCloseThenClose, CloseMidway, AbortMidway };

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_harness = new Harness;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    Harness& h = *g_harness;
    std::minstd_rand random(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                            uint32_t(data[3]) << 24);
    const Ending ending = Ending(data[4] % 4);
    const uint8_t* stream = data + 5;
    const size_t length = size - 5;
    const size_t hangUpAt = length == 0 ? 0 : random() % (length + 1);

    tcp::socket client(h.ioc);
    client.connect(h.server->localEndpoint());
    client.non_blocking(true);
    size_t sent = 0;
    while (sent < length) {
        if ((ending == Ending::CloseMidway || ending == Ending::AbortMidway) && sent >= hangUpAt)
            break;
        const size_t chunk = std::min<size_t>(length - sent, 1 + random() % 64);
        boost::system::error_code ec;
        const size_t written = client.write_some(asio::buffer(stream + sent, chunk), ec);
        if (ec && ec != asio::error::would_block)
            break;  // the server has closed its end
        sent += written;
        h.step(client);
        h.answerLater();
        h.step(client);
    }
    boost::system::error_code ignored;
    if (ending == Ending::AbortMidway)
        client.set_option(asio::socket_base::linger(true, 0), ignored);  // a reset, not a FIN
    if (ending == Ending::HalfCloseThenClose) {
        client.shutdown(tcp::socket::shutdown_send, ignored);
        h.step(client);
        h.answerLater();
        h.step(client);
    }
    client.close(ignored);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (h.server->openConnections() > 0 && std::chrono::steady_clock::now() < end) {
        h.answerLater();
        h.ioc.restart();
        h.ioc.run_one_for(std::chrono::milliseconds(5));
    }
    fuzzCheck(h.server->openConnections() == 0, "a connection outlives its client");
    return 0;
}
