#include "platform/widgets/RpcHttpClient.h"

#include "platform/widgets/ERemoteError.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::uint64_t kMaxResponseBytes = 256ull * 1024 * 1024;
// Beast reads at most the buffer's free capacity (and 64 KiB) per read: a
// small buffer would take a packet in hundreds of 512-byte reads, each a
// syscall and a timer update.
constexpr std::size_t kReadBufferBytes = 64 * 1024;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

enum class Phase { Connecting, Exchanging };

// What the worker reports back; `loop` is touched only on the UI thread.
struct CallState {
    std::atomic<bool> done{false};
    std::atomic<bool> cancelled{false};
    Phase phase = Phase::Connecting;
    boost::system::error_code error;
    std::exception_ptr exception;
    RpcHttpClient::Response response;
    QEventLoop* loop = nullptr;
};

bool droppedByPeer(const boost::system::error_code& ec) {
    return ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
           ec == asio::error::broken_pipe || ec == asio::error::connection_aborted ||
           ec == http::error::partial_message;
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

QString secondsText(int ms) {
    QString text = QString::number(ms / 1000.0, 'g', 6);
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

}  // namespace

struct RpcHttpClient::Impl {
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    tcp::resolver resolver{io};
    beast::tcp_stream stream{io};
    beast::flat_buffer buffer;
    std::string host;
    std::uint16_t port = 0;
    bool busy = false;
    std::thread thread{[this] { io.run(); }};

    ~Impl() {
        work.reset();
        io.stop();
        thread.join();
    }

    void closeSocket() {
        stream.close();
        buffer.clear();
    }

    asio::awaitable<void> exchange(std::shared_ptr<CallState> st, std::string target, std::string body,
                                   std::chrono::steady_clock::time_point deadline) {
        http::request<http::string_body> request{http::verb::post, target, 11};
        request.set(http::field::host, host + ':' + std::to_string(port));
        request.set(http::field::content_type, "application/json");
        request.keep_alive(true);
        request.body() = std::move(body);
        request.prepare_payload();

        bool reused = stream.socket().is_open();
        for (int attempt = 0;; ++attempt) {
            if (!stream.socket().is_open()) {
                st->phase = Phase::Connecting;
                auto [resolveError, endpoints] = co_await resolver.async_resolve(host, std::to_string(port), kTuple);
                if (resolveError) {
                    st->error = resolveError;
                    co_return;
                }
                stream.expires_at(deadline);
                auto [connectError, endpoint] = co_await stream.async_connect(endpoints, kTuple);
                if (connectError) {
                    closeSocket();
                    st->error = connectError;
                    co_return;
                }
                // A request is one write; never hold its last segment back for an ACK.
                boost::system::error_code ignored;
                stream.socket().set_option(tcp::no_delay(true), ignored);
                reused = false;
            }
            st->phase = Phase::Exchanging;
            stream.expires_at(deadline);
            auto [writeError, written] = co_await http::async_write(stream, request, kTuple);
            boost::system::error_code failure = writeError;
            if (!failure) {
                http::response_parser<http::string_body> parser;
                parser.body_limit(kMaxResponseBytes);
                buffer.reserve(kReadBufferBytes);
                auto [readError, read] = co_await http::async_read(stream, buffer, parser, kTuple);
                if (!readError) {
                    http::response<http::string_body>& response = parser.get();
                    st->response.status = response.result_int();
                    st->response.reason = std::string(response.reason());
                    st->response.body = std::move(response.body());
                    if (!response.keep_alive())
                        closeSocket();
                    co_return;
                }
                failure = readError;
            }
            closeSocket();
            // A kept-alive connection the server has closed meanwhile: open a new one, once.
            if (reused && attempt == 0 && droppedByPeer(failure) && !st->cancelled)
                continue;
            st->error = failure;
            co_return;
        }
    }
};

RpcHttpClient::RpcHttpClient() : d(std::make_unique<Impl>()) {}

RpcHttpClient::~RpcHttpClient() = default;

void RpcHttpClient::setEndpoint(const std::string& host, std::uint16_t port) {
    if (host != d->host || port != d->port)
        disconnect();
    d->host = host;
    d->port = port;
}

std::string RpcHttpClient::endpoint() const { return d->host + ':' + std::to_string(d->port); }

void RpcHttpClient::disconnect() {
    std::promise<void> closed;
    asio::post(d->io, [this, &closed] {
        d->closeSocket();
        closed.set_value();
    });
    closed.get_future().wait();
}

RpcHttpClient::Response RpcHttpClient::post(const std::string& target, const std::string& body, int deadlineMs) {
    const QString where = QString::fromStdString(endpoint());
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

    QEventLoop loop;
    QTimer deadlineTimer;
    deadlineTimer.setSingleShot(true);
    QObject::connect(&deadlineTimer, &QTimer::timeout, [this, st] {
        // Also ends a name lookup, which the stream's own deadline does not cover.
        st->cancelled = true;
        asio::post(d->io, [impl = d.get()] {
            impl->resolver.cancel();
            impl->closeSocket();
        });
    });
    deadlineTimer.start(deadlineMs);
    st->loop = &loop;
    while (!st->done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    st->loop = nullptr;

    if (st->exception) {
        try {
            std::rethrow_exception(st->exception);
        } catch (const std::exception& e) {
            throw ERemoteError(QStringLiteral("Falha na chamada ao servidor de aplicação (%1): %2")
                                   .arg(where, QString::fromUtf8(e.what())));
        }
    }
    if (!st->error)
        return std::move(st->response);
    if (st->cancelled || st->error == beast::error::timeout)
        throw ERemoteError(
            QStringLiteral("O servidor de aplicação não respondeu em %1 s (%2)").arg(secondsText(deadlineMs), where));
    if (st->phase == Phase::Connecting)
        throw ERemoteError(QStringLiteral("Não foi possível conectar ao servidor de aplicação (%1): %2")
                               .arg(where, causeOf(st->error)));
    throw ERemoteError(
        QStringLiteral("A comunicação com o servidor de aplicação (%1) falhou: %2").arg(where, causeOf(st->error)));
}
