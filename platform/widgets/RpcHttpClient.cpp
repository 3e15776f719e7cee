#include "platform/widgets/RpcHttpClient.h"

#include "platform/core/wire/ContentEncoding.h"
#include "platform/widgets/ClientStream.h"
#include "platform/widgets/ERemoteError.h"
#include "platform/widgets/RemoteCallWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::uint64_t kMaxResponseBytes = 256ull * 1024 * 1024;
// A branch office behind a thin link waits for bytes: replies of rows come compressed.
constexpr const char* kAcceptedCodings = "zstd, gzip";
// Beast reads at most the buffer's free capacity (and 64 KiB) per read: a
// small buffer would take a packet in hundreds of 512-byte reads, each a
// syscall and a timer update.
constexpr std::size_t kReadBufferBytes = 64 * 1024;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr int kDefaultConnectTimeoutMs = 2000;

enum class Phase { Connecting, Exchanging };

// A server that failed the call, and why.
struct FailedAttempt {
    QString server;
    QString cause;
};

// What the worker reports back; `loop` is touched only on the UI thread.
struct CallState {
    std::atomic<bool> done{false};
    std::atomic<bool> cancelled{false};  // the deadline passed
    std::atomic<bool> abandoned{false};  // the user gave the call up
    Phase phase = Phase::Connecting;
    boost::system::error_code error;
    std::exception_ptr exception;
    std::vector<FailedAttempt> failures;
    bool requestSent = false;  // a server may have seen the call (and logged its id)
    QString undecodable;       // why a compressed body could not be decoded
    // A failure that ends the call on the server where it happened (a refused
    // certificate): its whole message.
    std::optional<QString> finalMessage;
    RpcHttpClient::Response response;
    QEventLoop* loop = nullptr;
};

bool droppedByPeer(const boost::system::error_code& ec) {
    return ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
           ec == asio::error::broken_pipe || ec == asio::error::connection_aborted ||
           ec == http::error::partial_message || ec == asio::ssl::error::stream_truncated;
}

QString causeOf(const boost::system::error_code& ec) {
    if (ec == asio::error::connection_refused)
        return QStringLiteral("conexão recusada");
    if (ec == asio::error::host_not_found || ec == asio::error::host_not_found_try_again || ec == asio::error::no_data)
        return QStringLiteral("endereço desconhecido");
    if (droppedByPeer(ec))
        return QStringLiteral("o servidor encerrou a conexão");
    if (ec == asio::error::network_unreachable || ec == asio::error::host_unreachable)
        return QStringLiteral("rede inacessível");
    if (ec == http::error::body_limit)
        return QStringLiteral("resposta maior que o limite de %1 MiB").arg(kMaxResponseBytes >> 20);
    return QString::fromLocal8Bit(ec.message().c_str());
}

// Decimal comma and no trailing zeros: 1500 gives "1,5" and 30000 gives "30".
QString secondsText(int ms) {
    QString text = QString::number(ms / 1000.0, 'g', 6);
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

// Why a connection could not be made; a connect timeout says how long was given.
QString connectCauseOf(const boost::system::error_code& ec, std::chrono::milliseconds connectTimeout) {
    if (ec == asio::error::timed_out)
        return QStringLiteral("não aceitou a conexão em %1 s").arg(secondsText(int(connectTimeout.count())));
    return causeOf(ec);
}

// "a:1 (conexão recusada), b:2 (o servidor encerrou a conexão)"
QString triedText(const std::vector<FailedAttempt>& failures) {
    QStringList parts;
    for (const FailedAttempt& failure : failures)
        parts << QStringLiteral("%1 (%2)").arg(failure.server, failure.cause);
    return parts.join(QStringLiteral(", "));
}

// The user's message for a call that failed: the last failure, or when
// several servers were tried, each of them and why.
QString failureText(const CallState& st, bool severalServers, int deadlineMs) {
    if (st.finalMessage)
        return *st.finalMessage;
    const FailedAttempt& last = st.failures.back();
    if (st.cancelled || st.error == beast::error::timeout) {
        QString text = QStringLiteral("O servidor de aplicação não respondeu em %1 s (%2)")
                           .arg(secondsText(deadlineMs), last.server);
        if (severalServers && st.failures.size() > 1)
            text += QStringLiteral("; tentados antes: %1")
                        .arg(triedText(std::vector<FailedAttempt>(st.failures.begin(), st.failures.end() - 1)));
        return text;
    }
    if (severalServers && st.failures.size() > 1)
        return QStringLiteral("Nenhum servidor de aplicação atendeu a chamada; tentados: %1")
            .arg(triedText(st.failures));
    if (st.phase == Phase::Connecting)
        return QStringLiteral("Não foi possível conectar ao servidor de aplicação (%1): %2")
            .arg(last.server, last.cause);
    return QStringLiteral("A comunicação com o servidor de aplicação (%1) falhou: %2").arg(last.server, last.cause);
}

}  // namespace

struct RpcHttpClient::Impl {
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    tcp::resolver resolver{io};
    ClientStream stream{io};
    beast::flat_buffer buffer;
    ServerList servers;
    std::string authorization;
    std::optional<QString> caFile;  // the one the stream was given
    qsizetype current = 0;
    std::chrono::milliseconds connectTimeout{kDefaultConnectTimeoutMs};
    bool busy = false;
    std::thread thread{[this] { io.run(); }};

    // stop() makes run() return even with operations pending, and join() must come before the
    // stream, resolver and io_context are destroyed.
    ~Impl() {
        work.reset();
        io.stop();
        thread.join();
    }

    // Needs a non-empty list; post() checks that before it starts an exchange.
    const ServerAddress& server() const { return servers[current]; }
    void moveToNextServer() { current = (current + 1) % servers.size(); }

    // Bytes left in the buffer belong to the closed connection and would otherwise be parsed as
    // the start of the next server's reply.
    void closeSocket() {
        stream.close();
        buffer.clear();
    }

    asio::awaitable<boost::system::error_code> connect(std::chrono::steady_clock::time_point deadline) {
        auto [resolveError, endpoints] =
            co_await resolver.async_resolve(server().host.toStdString(), std::to_string(server().port), kTuple);
        if (resolveError)
            co_return resolveError;
        // A machine that is down answers nothing: give up on it at the connect
        // timeout and leave the rest of the deadline to the next server.
        const auto connectDeadline = std::min(deadline, std::chrono::steady_clock::now() + connectTimeout);
        buffer.clear();
        const boost::system::error_code connectError = co_await stream.connect(server(), endpoints, connectDeadline);
        if (connectError) {
            if (connectError == beast::error::timeout && connectDeadline < deadline)
                co_return asio::error::timed_out;
            co_return connectError;
        }
        co_return co_await stream.handshake(server(), deadline);
    }

    // A TLS server that refused our trust or spoke no TLS is not a dead one:
    // the call ends there, with what was wrong, and is not taken elsewhere
    // (nor, ever, to plain HTTP).
    std::optional<QString> secureConnectionFailure() const {
        if (!stream.handshakeFailed())
            return std::nullopt;
        if (const std::optional<QString>& problem = stream.certificateProblem())
            return QStringLiteral("O certificado do servidor %1 não é confiável: %2.").arg(server().text(), *problem);
        return QStringLiteral("A conexão segura (TLS) com o servidor de aplicação %1 falhou: %2.")
            .arg(server().text(), stream.handshakeProblem());
    }

    // The token travels only where nobody else can read it: over TLS, or to
    // this machine. A plain entry of another machine gets none (a server that
    // requires sign-in there serves TLS).
    void setAuthorization(http::request<http::string_body>& request) const {
        if (!authorization.empty() && server().keepsSecrets())
            request.set(http::field::authorization, authorization);
        else
            request.erase(http::field::authorization);
    }

    struct RoundTrip {
        boost::system::error_code error;
        bool replyStarted = false;
    };

    // Writes the request and reads its reply. The first read is on its own, so
    // that a failure tells whether any byte of the reply had arrived.
    asio::awaitable<RoundTrip> roundTrip(http::request<http::string_body>& request, CallState& st) {
        st.requestSent = true;
        st.undecodable.clear();
        auto [writeError, written] = co_await stream.write(request);
        if (writeError)
            co_return RoundTrip{writeError, false};
        buffer.reserve(kReadBufferBytes);
        if (buffer.size() == 0) {
            auto [firstError, received] = co_await stream.readSome(buffer.prepare(kReadBufferBytes));
            if (firstError)
                co_return RoundTrip{firstError, false};
            buffer.commit(received);
        }
        http::response_parser<http::string_body> parser;
        parser.body_limit(kMaxResponseBytes);
        auto [readError, read] = co_await stream.read(buffer, parser);
        if (readError)
            co_return RoundTrip{readError, true};
        http::response<http::string_body>& response = parser.get();
        st.response.status = response.result_int();
        st.response.reason = std::string(response.reason());
        std::optional<std::string> body = wire::decompressBody(
            response[http::field::content_encoding], std::move(response.body()), kMaxResponseBytes, &st.undecodable);
        if (body)
            st.response.body = std::move(*body);
        if (!response.keep_alive())
            closeSocket();
        co_return RoundTrip{{}, true};
    }

    asio::awaitable<void> exchange(std::shared_ptr<CallState> st, std::string target, std::string body,
                                   std::chrono::steady_clock::time_point deadline) {
        http::request<http::string_body> request{http::verb::post, target, 11};
        request.set(http::field::content_type, "application/json");
        request.set(http::field::accept_encoding, kAcceptedCodings);
        request.set("X-Request-Id", st->response.requestId.toStdString());
        request.keep_alive(true);
        request.body() = std::move(body);
        request.prepare_payload();

        const bool severalServers = servers.size() > 1;
        qsizetype failedConnections = 0;
        bool resent = false;
        for (;;) {
            const bool reused = stream.isOpen();
            if (!reused) {
                st->phase = Phase::Connecting;
                const boost::system::error_code connectError = co_await connect(deadline);
                if (connectError) {
                    st->failures.push_back({server().text(), connectCauseOf(connectError, connectTimeout)});
                    st->finalMessage = secureConnectionFailure();
                    if (st->finalMessage && !st->cancelled && !st->abandoned) {
                        st->error = connectError;
                        co_return;
                    }
                    if (st->cancelled || st->abandoned || ++failedConnections >= servers.size()) {
                        st->error = connectError;
                        co_return;
                    }
                    moveToNextServer();
                    continue;
                }
            }
            st->phase = Phase::Exchanging;
            request.set(http::field::host, server().text().toStdString());
            setAuthorization(request);
            stream.expiresAt(deadline);
            const RoundTrip trip = co_await roundTrip(request, *st);
            if (!trip.error)
                co_return;
            closeSocket();
            st->failures.push_back({server().text(), causeOf(trip.error)});
            // The four methods only read, so a request that got no byte back may
            // go again; with one server only when a kept-alive connection had
            // been closed by the server meanwhile.
            if (resent || trip.replyStarted || !droppedByPeer(trip.error) || st->cancelled || st->abandoned ||
                !(reused || severalServers)) {
                st->error = trip.error;
                co_return;
            }
            resent = true;
            if (severalServers)
                moveToNextServer();
        }
    }
};

RpcHttpClient::RpcHttpClient() : d(std::make_unique<Impl>()) {}

RpcHttpClient::~RpcHttpClient() = default;

// An open connection is kept only if it belongs to what will be the current server: the same list,
// with its first entry in use.
void RpcHttpClient::setServers(const ServerList& servers) {
    if (servers != d->servers || d->current != 0)
        disconnect();
    d->servers = servers;
    d->current = 0;
}

// Gives a default address while no servers are set, where Impl::server() would index an empty
// list.
ServerAddress RpcHttpClient::server() const { return d->servers.value(d->current); }

void RpcHttpClient::setConnectTimeout(int ms) { d->connectTimeout = std::chrono::milliseconds(ms); }

void RpcHttpClient::setCaFile(const QString& caFile) {
    if (d->caFile == caFile)
        return;
    disconnect();
    d->stream.setCaFile(caFile);
    d->caFile = caFile;
}

void RpcHttpClient::setAuthorization(std::string value) { d->authorization = std::move(value); }

// Waits until the worker has closed the socket, which also keeps the captured promise alive long
// enough. Calling it on the worker thread would block forever.
void RpcHttpClient::disconnect() {
    std::promise<void> closed;
    asio::post(d->io, [this, &closed] {
        d->closeSocket();
        closed.set_value();
    });
    closed.get_future().wait();
}

RpcHttpClient::Response RpcHttpClient::post(const std::string& target, const std::string& body, int deadlineMs) {
    if (d->servers.isEmpty())
        throw ERemoteError(QStringLiteral("Nenhum servidor de aplicação foi informado."));
    const QString where = server().text();
    if (!QCoreApplication::instance())
        throw ERemoteError(
            QStringLiteral("Chamada ao servidor de aplicação (%1) sem o laço de eventos da aplicação.").arg(where));
    if (d->busy)
        throw ERemoteError(
            QStringLiteral("Uma chamada ao servidor de aplicação (%1) já está em andamento.").arg(where));
    d->busy = true;
    struct BusyReset {
        bool& busy;
        ~BusyReset() { busy = false; }
    } busyReset{d->busy};

    auto st = std::make_shared<CallState>();
    st->response.requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    asio::co_spawn(d->io, d->exchange(st, target, body, deadline), [st](std::exception_ptr e) {
        st->exception = e;
        st->done = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [st] {
                if (st->loop)
                    st->loop->quit();
            },
            Qt::QueuedConnection);
    });

    // Closing the socket ends the exchange at once: a name lookup too, which
    // the stream's own deadline does not cover. The server takes the closed
    // connection as the call abandoned and stops its work for it.
    const auto stopExchange = [impl = d.get()] {
        asio::post(impl->io, [impl] {
            impl->resolver.cancel();
            impl->closeSocket();
        });
    };
    QEventLoop loop;
    QTimer deadlineTimer;
    deadlineTimer.setSingleShot(true);
    QObject::connect(&deadlineTimer, &QTimer::timeout, [st, stopExchange] {
        st->cancelled = true;
        stopExchange();
    });
    deadlineTimer.start(deadlineMs);
    {
        const RemoteCallWait wait([st, stopExchange] {
            if (!st->abandoned.exchange(true))
                stopExchange();
        });
        st->loop = &loop;
        while (!st->done)
            loop.exec();
        st->loop = nullptr;
    }
    if (st->abandoned)
        throw ECallAbandoned(
            QStringLiteral("Operação cancelada pelo usuário: a chamada ao servidor de aplicação foi abandonada "
                           "antes da resposta."));

    if (st->exception) {
        try {
            std::rethrow_exception(st->exception);
        } catch (const std::exception& e) {
            throw ERemoteError(QStringLiteral("Falha na chamada ao servidor de aplicação (%1): %2")
                                   .arg(where, QString::fromUtf8(e.what())));
        }
    }
    if (!st->error && !st->undecodable.isEmpty())
        throw ERemoteError(QStringLiteral("Resposta inválida do servidor de aplicação (%1): %2 (pedido %3)")
                               .arg(where, st->undecodable, st->response.requestId),
                           0, st->response.requestId);
    if (!st->error)
        return std::move(st->response);
    const QString text = failureText(*st, d->servers.size() > 1, deadlineMs);
    if (!st->requestSent)
        throw ERemoteError(text);
    throw ERemoteError(text + QStringLiteral(" (pedido %1)").arg(st->response.requestId), 0, st->response.requestId);
}
