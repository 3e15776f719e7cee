#include "appserver/AppServer.h"

#include "appserver/CallCancellation.h"
#include "appserver/CallGate.h"
#include "appserver/CallLog.h"
#include "appserver/HttpServer.h"
#include "appserver/JsonRpcDispatcher.h"
#include "appserver/OpenFileLimit.h"
#include "appserver/RemoteDataModuleRegistry.h"
#include "appserver/RequestPolicy.h"
#include "appserver/WorkerPool.h"
#include "appserver/rdmGerenciaProcessoUnidade.h"
#include "platform/core/wire/JsonRpc.h"

#include <QFile>
#include <QSaveFile>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace asio = boost::asio;
namespace http = boost::beast::http;

namespace {

// A client's calls waiting for their turn beyond those in flight; each holds
// at most a body of --max-body.
constexpr size_t kWaitingCallsPerClient = 64;

std::string serverNameOf(const std::string& target) {
    std::string name = target.substr(0, target.find('?'));
    if (!name.empty() && name.front() == '/')
        name.erase(0, 1);
    return name;
}

std::string refusalBody(http::status status, const std::string& message) {
    const int code = status == http::status::service_unavailable ? wire::RpcErrorCode::ServerBusy
                                                                 : wire::RpcErrorCode::InvalidRequest;
    return wire::buildErrorResponse(nullptr, code, QString::fromStdString(message));
}

// Descriptors the server needs besides its connections: standard streams,
// the listening socket, the event loop's own, database files and sockets,
// cancel requests.
int reservedDescriptors(const AppServerSettings& settings) { return 64 + 2 * settings.workers; }

// Every connection holds a descriptor: the connection limit is lowered to
// what the open-file limit leaves, so that accepting never fails for want of one.
void fitConnectionsToOpenFiles(AppServerSettings& settings) {
    const long long openFiles = raiseOpenFileLimit();
    if (openFiles < 0)
        return;
    const long long room = std::max(1LL, openFiles - reservedDescriptors(settings));
    if (settings.limits.maxConnections <= room)
        return;
    calllog::info(QStringLiteral("limite de conexões reduzido de %1 para %2: o sistema permite %3 arquivos abertos "
                                 "(aumente o limite rígido, por exemplo LimitNOFILE= no systemd ou ulimit -Hn)")
                      .arg(settings.limits.maxConnections)
                      .arg(room)
                      .arg(openFiles));
    settings.limits.maxConnections = int(room);
}

}  // namespace

struct AppServer::Parts {
    explicit Parts(AppServerSettings s)
        : settings(std::move(s)), dispatcher(registry, settings.dispatch),
          gate(settings.callsPerClient, kWaitingCallsPerClient),
          pool(settings.database, settings.workers, settings.queueLimit) {
        fitConnectionsToOpenFiles(settings);
        registry.add(std::make_unique<rdmGerenciaProcessoUnidade>());
        server = std::make_unique<HttpServer>(
            ioc, settings.endpoint, settings.limits,
            [this](HttpRequest request, HttpServer::Reply reply) { handle(std::move(request), std::move(reply)); },
            &refusalBody);
        if (settings.tlsConfigured())
            server->useTls(settings.tlsCertificate.toStdString(), settings.tlsKey.toStdString());
    }

    void handle(HttpRequest request, HttpServer::Reply reply) {
        if (request.method != http::verb::post) {
            reply.refuse(http::status::method_not_allowed, kUsePost);
            return;
        }
        const std::string client = request.client.to_string();
        CallGate::Call call;
        call.cancellation = reply.cancellation();
        call.start = [this, target = request.target, body = std::move(request.body), peer = request.peerName,
                      reply](CallGate::Slot slot) { startCall(target, body, peer, reply, std::move(slot)); };
        call.drop = [peer = request.peerName, target = request.target, reply,
                     arrived = std::chrono::steady_clock::now()] {
            const std::chrono::duration<double, std::milli> waited = std::chrono::steady_clock::now() - arrived;
            calllog::call(peer, serverNameOf(target), waited.count(),
                          "abandonada na espera: o cliente fechou a conexão");
            reply(HttpServer::kDropConnection, {});
        };
        const bool entered = gate.enter(client, std::move(call));
        if (!entered) {
            calllog::refusal(int(http::status::service_unavailable), request.peerName,
                             QStringLiteral("chamadas demais de %1 em andamento (%2) e em espera (%3)")
                                 .arg(QString::fromStdString(client))
                                 .arg(settings.callsPerClient)
                                 .arg(kWaitingCallsPerClient));
            HttpResponse busy;
            busy.status = http::status::service_unavailable;
            busy.body = refusalBody(busy.status, "Servidor ocupado: chamadas demais deste cliente, tente novamente");
            busy.headers.set(http::field::retry_after, "1");
            reply(std::move(busy));
        }
    }

    // A JSON-RPC request (or batch) for a worker; slot is the client's place
    // in the gate, held until the reply is written.
    void startCall(std::string target, std::string body, std::string peer, HttpServer::Reply reply,
                   CallGate::Slot slot) {
        // The work guard keeps the I/O threads running until the reply is posted back.
        auto work = std::make_shared<asio::executor_work_guard<asio::io_context::executor_type>>(ioc.get_executor());
        const auto started = std::chrono::steady_clock::now();
        const auto elapsedMs = [started] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        };
        WorkerPool::Job job;
        job.cancellation = reply.cancellation();
        job.run = [this, target, body = std::move(body), peer, reply, work, elapsedMs, slot](WorkerDatabase& db) {
            JsonRpcDispatcher::Result result;
            try {
                result = dispatcher.dispatch(serverNameOf(target), body, db, reply.cancellation().get());
            } catch (const std::exception& e) {
                result.calls.push_back({serverNameOf(target), std::string("erro interno: ") + e.what()});
                result.body = wire::buildErrorResponse(nullptr, wire::RpcErrorCode::InternalError,
                                                       QStringLiteral("Erro interno do servidor"));
            }
            const double ms = elapsedMs();
            for (const CallRecord& call : result.calls)
                calllog::call(peer, call.method, ms, call.outcome);
            HttpResponse response;
            response.status = result.body ? http::status::ok : http::status::no_content;
            response.body = std::move(result.body).value_or(std::string());
            response.keepUntilWritten = slot;
            reply(std::move(response));
        };
        job.drop = [target, peer, reply, work, elapsedMs] {
            calllog::call(peer, serverNameOf(target), elapsedMs(), "abandonada na fila: o cliente fechou a conexão");
            reply(HttpServer::kDropConnection, {});
        };
        if (job.cancellation->cancelled()) {  // the client left while the call waited its turn
            job.drop();
            return;
        }
        if (!pool.tryPost(std::move(job))) {
            calllog::refusal(int(http::status::service_unavailable), peer,
                             QStringLiteral("fila de chamadas cheia (%1)").arg(settings.queueLimit));
            reply(http::status::service_unavailable,
                  refusalBody(http::status::service_unavailable, "Servidor ocupado: tente novamente"));
        }
    }

    // SIGHUP: the certificate and key again, for the connections to come.
    void reloadTls() {
        if (!settings.tlsConfigured()) {
            calllog::info(QStringLiteral("SIGHUP recebido: sem TLS, nada a recarregar"));
            return;
        }
        const std::string failure = server->reloadTls();
        if (failure.empty())
            calllog::info(QStringLiteral("certificado TLS recarregado de %1").arg(settings.tlsCertificate));
        else
            calllog::info(QStringLiteral("certificado TLS não recarregado (segue o anterior): %1")
                              .arg(QString::fromStdString(failure)));
    }

    AppServerSettings settings;
    RemoteDataModuleRegistry registry;
    JsonRpcDispatcher dispatcher;
    // Before the pool and the connections, which hold its slots.
    CallGate gate;
    WorkerPool pool;
    asio::io_context ioc;
    std::unique_ptr<HttpServer> server;
};

AppServer::AppServer(AppServerSettings settings) : m_parts(std::make_unique<Parts>(std::move(settings))) {}

AppServer::~AppServer() = default;

namespace {

void writePortFile(const QString& path, unsigned short port) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(port) + '\n') < 0 || !file.commit())
        throw std::runtime_error("não foi possível gravar o arquivo de porta " + path.toStdString());
}

}  // namespace

void AppServer::run() {
    Parts& p = *m_parts;
    // One strand for both sets: the stop handler cancels the reload wait,
    // which would otherwise keep the event loop running.
    const auto signalStrand = asio::make_strand(p.ioc);
    asio::signal_set reloadSignal(signalStrand, SIGHUP);
    asio::signal_set stopSignals(signalStrand, SIGTERM, SIGINT);
    stopSignals.async_wait([&p, &reloadSignal](const boost::system::error_code& ec, int signal) {
        if (ec)
            return;
        calllog::info(QStringLiteral("sinal %1 recebido: encerrando após as chamadas em andamento").arg(signal));
        p.server->shutdown();
        reloadSignal.cancel();
    });
    std::function<void()> awaitReload = [&] {
        reloadSignal.async_wait([&](const boost::system::error_code& ec, int) {
            if (ec)
                return;
            p.reloadTls();
            awaitReload();
        });
    };
    awaitReload();
    p.server->start();
    const auto endpoint = p.server->localEndpoint();
    calllog::info(QStringLiteral("escutando em %1:%2%3, banco %4")
                      .arg(QString::fromStdString(endpoint.address().to_string()))
                      .arg(endpoint.port())
                      .arg(p.server->tlsEnabled() ? QStringLiteral(" (HTTPS)") : QString())
                      .arg(p.settings.database.redacted()));
    if (!p.settings.portFile.isEmpty())
        writePortFile(p.settings.portFile, endpoint.port());

    std::vector<std::thread> threads;
    // A throw out of run() must not leave joinable threads behind (that would
    // terminate the process): stop everything and join before passing it on.
    const auto stopAndJoin = [&p, &threads] {
        p.ioc.stop();
        for (std::thread& thread : threads)
            thread.join();
        p.pool.stop();
    };
    try {
        for (int i = 1; i < p.settings.ioThreads; ++i)
            threads.emplace_back([&p] { p.ioc.run(); });
        p.ioc.run();
    } catch (...) {
        stopAndJoin();
        throw;
    }
    stopAndJoin();
    calllog::info(QStringLiteral("encerrado"));
}
