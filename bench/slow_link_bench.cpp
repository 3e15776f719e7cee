// A branch move's GetAtividades over a slow link against its floor: one round
// trip, plus the zstd-compressed bytes of the same reply over the link's
// bandwidth, plus the same rows read in this process from the server's
// database file. Run by bench/slow_link.sh, which puts this program and the
// appserver in two network namespaces joined by a vde wirefilter.
//
//   build/bin/slow_link_bench --server ADDR:PORT --database FILE --bandwidth BYTES_PER_S
//                             [--days 7,70] [--rounds 7] [--calls 5]
//
// Each iteration reads the rows in process and makes the call through the
// host's client library (RemoteObject, as the screen's connection makes it),
// in an order that flips every iteration, then, untimed for the ratio, the
// same request as a raw exchange on a kept-alive connection (the first and
// last byte of its reply, and its compressed size) and an rpc.ping (the round
// trip). Branches 0001 and 0002 alternate. A round's ratio is the sum of its
// calls over the sum of their floors; the report gives the median, min and
// max of the rounds.
#include "bench/DirectRead.h"
#include "bench/GetAtividadesCall.h"

#include "platform/core/wire/JsonRpc.h"

#include <QApplication>
#include <QStringList>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;

const QString kObject = QStringLiteral("KPU51200.rdmGerenciaProcessoUnidade");
const QString kBranches[] = {QStringLiteral("0001"), QStringLiteral("0002")};

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Options {
    QString host;
    int port = 0;
    QString database;
    double bandwidth = 0;  // bytes per second
    std::vector<int> days{7, 70};
    int rounds = 7;
    int calls = 5;
};

Options parse(const QStringList& args) {
    Options o;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& name = args[i];
        const QString& value = args[i + 1];
        if (name == "--server") {
            o.host = value.section(':', 0, -2);
            o.port = value.section(':', -1).toInt();
        } else if (name == "--database") {
            o.database = value;
        } else if (name == "--bandwidth") {
            o.bandwidth = value.toDouble();
        } else if (name == "--days") {
            o.days.clear();
            for (const QString& d : value.split(','))
                o.days.push_back(d.toInt());
        } else if (name == "--rounds") {
            o.rounds = value.toInt();
        } else if (name == "--calls") {
            o.calls = value.toInt();
        } else {
            throw std::runtime_error("unknown option " + name.toStdString());
        }
    }
    if (o.host.isEmpty() || o.port <= 0 || o.database.isEmpty() || o.bandwidth <= 0 || o.rounds < 1 || o.calls < 1)
        throw std::runtime_error("usage: slow_link_bench --server ADDR:PORT --database FILE --bandwidth BYTES_PER_S "
                                 "[--days 7,70] [--rounds N] [--calls N]");
    return o;
}

// The same request as the client library sends, on a kept-alive connection of
// its own: when the reply's first and last bytes arrive, and its size as sent.
class RawExchange {
public:
    struct Timing {
        double firstByteMs = 0, lastByteMs = 0;
        std::size_t bytes = 0;  // the body as it travelled (compressed)
    };

    RawExchange(const QString& host, int port) : m_stream(m_ioc), m_host(host.toStdString()) {
        m_stream.connect({asio::ip::make_address(m_host), static_cast<unsigned short>(port)});
    }

    Timing post(const std::string& body, const char* codings) {
        http::request<http::string_body> request(http::verb::post, "/" + kObject.toStdString(), 11, body);
        request.set(http::field::host, m_host);
        request.set(http::field::content_type, "application/json");
        request.set(http::field::accept_encoding, codings);
        request.keep_alive(true);
        request.prepare_payload();
        Timing timing;
        const auto start = Clock::now();
        http::write(m_stream, request);
        // The first byte: a one-byte peek blocks until the reply starts.
        char first = 0;
        m_stream.socket().receive(asio::buffer(&first, 1), asio::socket_base::message_peek);
        timing.firstByteMs = msSince(start);
        http::response_parser<http::string_body> response;
        response.body_limit(boost::none);
        http::read(m_stream, m_buffer, response);
        timing.lastByteMs = msSince(start);
        if (response.get().result() != http::status::ok)
            throw std::runtime_error("HTTP " + std::to_string(response.get().result_int()) + ": " +
                                     response.get().body().substr(0, 200));
        if (codings == std::string("zstd") && response.get()[http::field::content_encoding] != "zstd")
            throw std::runtime_error("the server did not compress the reply with zstd");
        timing.bytes = response.get().body().size();
        return timing;
    }

private:
    asio::io_context m_ioc;
    boost::beast::tcp_stream m_stream;
    boost::beast::flat_buffer m_buffer;
    std::string m_host;
};

struct Round {
    double ratio = 0;
    double callMs = 0, floorMs = 0;  // per call
    double roundTripMs = 0, transferMs = 0, readMs = 0;
    double firstByteMs = 0, lastByteMs = 0;
    double bytes = 0;
    std::size_t rows = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Round runRound(const Options& o, const bench::Period& period, bench::DirectRead& direct, RemoteObject& server,
               RawExchange& raw) {
    Round r;
    double calls = 0, floors = 0;
    const std::string ping = wire::buildRequest("rpc.ping", {}, 1);
    for (int i = 0; i < o.calls; ++i) {
        const QString& branch = kBranches[i % 2];
        double readMs = 0, callMs = 0;
        std::size_t rows = 0;
        const auto read = [&] {
            const auto start = Clock::now();
            rows = direct.read(branch, period);
            readMs = msSince(start);
        };
        const auto call = [&] {
            const auto start = Clock::now();
            const QVariant reply = bench::callGetAtividades(server, branch, period);
            callMs = msSince(start);
            if (!reply.isValid())
                throw std::runtime_error("GetAtividades gave nothing");
        };
        if (i % 2 == 0) {
            read();
            call();
        } else {
            call();
            read();
        }
        const RawExchange::Timing exchange = raw.post(bench::activitiesRequest(branch, period), "zstd");
        const double roundTripMs = raw.post(ping, "identity").lastByteMs;
        const double transferMs = double(exchange.bytes) / o.bandwidth * 1000.0;
        calls += callMs;
        floors += roundTripMs + transferMs + readMs;
        r.roundTripMs += roundTripMs / o.calls;
        r.transferMs += transferMs / o.calls;
        r.readMs += readMs / o.calls;
        r.firstByteMs += exchange.firstByteMs / o.calls;
        r.lastByteMs += exchange.lastByteMs / o.calls;
        r.bytes += double(exchange.bytes) / o.calls;
        r.rows = std::max(r.rows, rows);
    }
    r.ratio = calls / floors;
    r.callMs = calls / o.calls;
    r.floorMs = floors / o.calls;
    return r;
}

void report(int days, const std::vector<Round>& rounds) {
    const auto field = [&](double Round::*member) {
        std::vector<double> values;
        for (const Round& r : rounds)
            values.push_back(r.*member);
        return values;
    };
    const std::vector<double> ratios = field(&Round::ratio);
    std::printf("days=%d rows<=%zu rounds=%zu\n", days, rounds.front().rows, rounds.size());
    std::printf("  ratio call/floor: median %.3f  min %.3f  max %.3f\n", median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    const std::pair<const char*, double Round::*> columns[] = {
        {"call through the client library", &Round::callMs},
        {"floor", &Round::floorMs},
        {"  round trip (rpc.ping)", &Round::roundTripMs},
        {"  compressed bytes / bandwidth", &Round::transferMs},
        {"  in-process read", &Round::readMs},
        {"raw exchange: first byte", &Round::firstByteMs},
        {"raw exchange: last byte", &Round::lastByteMs},
    };
    for (const auto& [name, member] : columns) {
        const std::vector<double> values = field(member);
        std::printf("  %-34s median %8.2f ms  min %8.2f  max %8.2f\n", name, median(values),
                    *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
    }
    std::printf("  compressed reply: median %.0f bytes\n", median(field(&Round::bytes)));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    try {
        const Options o = parse(QCoreApplication::arguments());
        bench::DirectRead direct(QStringLiteral("sqlite:") + o.database);
        RemoteObject server;
        server.open(o.host, o.port, kObject, 60000);
        RawExchange raw(o.host, o.port);
        for (int days : o.days) {
            const bench::Period period = bench::lastDays(days);
            runRound(o, period, direct, server, raw);  // warm-up: connections, caches, the link's queues
            std::vector<Round> rounds;
            for (int r = 0; r < o.rounds; ++r)
                rounds.push_back(runRound(o, period, direct, server, raw));
            report(days, rounds);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "slow_link_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
