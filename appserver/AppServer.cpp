#include "appserver/AppServer.h"

#include "appserver/CallCancellation.h"
#include "appserver/CallGate.h"
#include "appserver/CallLog.h"
#include "appserver/ClientAddress.h"
#include "appserver/HttpServer.h"
#include "appserver/JsonRpcDispatcher.h"
#include "appserver/OpenFileLimit.h"
#include "appserver/ReadinessProbe.h"
#include "appserver/RemoteDataModuleRegistry.h"
#include "appserver/RequestId.h"
#include "appserver/RequestPolicy.h"
#include "appserver/ServerMetrics.h"
#include "appserver/ServiceEndpoints.h"
#include "appserver/SystemdNotifier.h"
#include "appserver/WorkerDatabase.h"
#include "appserver/WorkerPool.h"
#include "appserver/auth/Caller.h"
#include "appserver/auth/SignInMethods.h"
#include "appserver/rdmGerenciaProcessoUnidade.h"
#include "platform/core/wire/JsonRpc.h"

#include <QFile>
#include <QSaveFile>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

namespace asio = boost::asio;
namespace http = boost::beast::http;

namespace {

// A client's calls waiting for their turn beyond those in flight; each holds
// at most a body of --max-body.
constexpr size_t kWaitingCallsPerClient = 64;

// "/Name?x=1" gives "Name". Without a "?" find() returns npos and substr() takes the whole target.
// Only one leading slash is removed, and "/" alone gives an empty name.
std::string serverNameOf(const std::string& target) {
    std::string name = target.substr(0, target.find('?'));
    if (!name.empty() && name.front() == '/')
        name.erase(0, 1);
    return name;
}

// Serves both the HTTP server, which gets it as a callback, and the full-queue case in handle(),
// so refusals from either carry the same kind of JSON-RPC error body.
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
    // A negative result gives no figure to work with, so the configured limit stays.
    if (openFiles < 0)
        return;
    // With 4 workers 72 descriptors are set aside, so an open-file limit of 1024 leaves room for
    // 952 connections. The floor of 1 keeps the result positive when the limit is smaller than the
    // reserve.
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
          pool(settings.database, settings.workers, settings.queueLimit, settings.sessionLifetime),
          probe(settings.database, {}), notifier(ioc),
          endpoints([this] { return readiness(); }, [this] { return metricsText(); }) {
        fitConnectionsToOpenFiles(settings);
        signIn = std::make_unique<SignIn>(settings.signIn);
        registry.add(std::make_unique<SignInMethods>(*signIn));
        registry.add(std::make_unique<rdmGerenciaProcessoUnidade>());
        server = std::make_unique<HttpServer>(
            ioc, settings.endpoint, settings.limits,
            [this](HttpRequest request, HttpServer::Reply reply) { handle(std::move(request), std::move(reply)); },
            &refusalBody);
        server->setObserver(&metrics);
        if (settings.tlsConfigured())
            server->useTls(settings.tlsCertificate.toStdString(), settings.tlsKey.toStdString());
    }

    void handle(HttpRequest request, HttpServer::Reply reply) {
        if (request.method == http::verb::get) {
            if (std::optional<HttpResponse> answer = endpoints.answer(request.target)) {
                reply(std::move(*answer));
                return;
            }
        }
        if (request.method != http::verb::post) {
            reply.refuse(http::status::method_not_allowed, kUsePost);
            return;
        }
        std::optional<TokenIdentity> identity;
        if (signIn->required()) {
            const auto authorization = request.fields.find(http::field::authorization);
            SignIn::Authentication authentication = signIn->authenticate(
                authorization == request.fields.end() ? std::string_view() : std::string_view(authorization->value()));
            // Without a valid token only the calls that sign in get as far as a worker.
            if (!authentication.identity && !SignIn::needsNoToken(request.body)) {
                unauthorized(request.peerName, authentication.problem, reply);
                return;
            }
            identity = std::move(authentication.identity);
        }
        const wire::ContentCoding accepted = wire::preferredCoding(request.fields[http::field::accept_encoding]);
        // Behind a trusted proxy the client is the one it names, for the log and the per-source throttle.
        const std::optional<asio::ip::address> forwarded = forwardedClientOf(request, settings.limits.trustedProxies);
        std::string source = (forwarded ? *forwarded : request.peer.address()).to_string();
        std::string client = clientNameFor(request, forwarded);
        // A signed-in user's calls share one allowance wherever they come from; anyone else's, their address's.
        const std::string allowance = identity ? "usuário " + identity->user.toStdString() : source;
        CallGate::Call gated;
        gated.cancellation = reply.cancellation();
        const std::string requestId = requestIdOf(request);
        gated.drop = [this, target = request.target, client, user = identity ? identity->user : QString(), requestId,
                      reply, arrived = std::chrono::steady_clock::now()] {
            const std::chrono::duration<double, std::milli> waited = std::chrono::steady_clock::now() - arrived;
            const std::string outcome = "abandonada na espera: o cliente fechou a conexão";
            calllog::call(client, user, serverNameOf(target), waited.count(), outcome, requestId);
            metrics.call(serverNameOf(target), outcome, waited.count() / 1000);
            reply(HttpServer::kDropConnection, {});
        };
        gated.start = [this, target = std::move(request.target), body = std::move(request.body), client, source,
                       identity, accepted, requestId, reply](CallGate::Slot slot) {
            call(target, body, client, source, identity, accepted, requestId, reply, std::move(slot));
        };
        if (!gate.enter(allowance, std::move(gated)))
            refuseBusyClient(client, allowance, reply);
    }

    void refuseBusyClient(const std::string& peer, const std::string& allowance, const HttpServer::Reply& reply) {
        calllog::refusal(int(http::status::service_unavailable), peer,
                         QStringLiteral("chamadas demais de %1 em andamento (%2) e em espera (%3)")
                             .arg(QString::fromStdString(allowance))
                             .arg(settings.callsPerClient)
                             .arg(kWaitingCallsPerClient));
        metrics.refused(int(http::status::service_unavailable));
        HttpResponse busy;
        busy.status = http::status::service_unavailable;
        busy.body = refusalBody(busy.status, "Servidor ocupado: chamadas demais deste cliente, tente novamente");
        busy.headers.set(http::field::retry_after, "1");
        reply(std::move(busy));
    }

    ServiceEndpoints::Readiness readiness() {
        if (server->draining())
            return {false, "encerrando"};
        if (!probe.databaseAnswers())
            return {false, "o banco de dados não responde"};
        if (const WorkerPool::Sessions sessions = pool.sessions(); sessions.failing > 0)
            return {false, QStringLiteral("%1 de %2 sessões do banco de dados não abrem")
                               .arg(sessions.failing)
                               .arg(sessions.workers)
                               .toStdString()};
        if (pool.queued() >= pool.queueLimit())
            return {false, "fila de chamadas cheia"};
        return {true, {}};
    }

    std::string metricsText() {
        ServerMetrics::Gauges gauges;
        gauges.queued = double(pool.queued());
        gauges.queueLimit = double(pool.queueLimit());
        gauges.busyWorkers = pool.busyWorkers();
        gauges.workers = pool.workers();
        gauges.openConnections = server->openConnections();
        gauges.idleConnections = double(server->idleConnections().size());
        gauges.databaseSessions = WorkerDatabase::openSessions();
        gauges.ready = readiness().ready;
        return metrics.exposition(gauges);
    }

    void unauthorized(const std::string& peer, const QString& problem, const HttpServer::Reply& reply) {
        calllog::refusal(int(http::status::unauthorized), peer, problem);
        metrics.refused(int(http::status::unauthorized));
        HttpResponse response;
        response.status = http::status::unauthorized;
        response.headers.set(http::field::www_authenticate, "Bearer");
        response.body = wire::buildErrorResponse(nullptr, wire::RpcErrorCode::SignInRequired, problem);
        reply(std::move(response));
    }

    // Who the request runs for; nullopt (and the 401 sent) when its token's
    // user may no longer sign in.
    std::optional<Caller> callerOf(const std::optional<TokenIdentity>& identity, const std::string& peer,
                                   const std::string& source, WorkerDatabase& db, const HttpServer::Reply& reply) {
        if (!signIn->required())
            return Caller::unrestricted(peer, source);
        if (!identity)
            return Caller::anonymous(peer, source);
        QString problem;
        std::optional<Caller> caller = signIn->callerFor(*identity, Caller::anonymous(peer, source), db, &problem);
        if (!caller)
            unauthorized(peer, problem, reply);
        return caller;
    }

    // A JSON-RPC request (or batch) for a worker; its answer carries the
    // request id back. slot is the client's place in the gate, held until the
    // answer is written.
    void call(std::string target, std::string body, std::string peer, std::string source,
              std::optional<TokenIdentity> identity, wire::ContentCoding accepted, std::string requestId,
              HttpServer::Reply reply, CallGate::Slot slot) {
        // The work guard keeps the I/O threads running until the reply is posted back.
        auto work = std::make_shared<asio::executor_work_guard<asio::io_context::executor_type>>(ioc.get_executor());
        const auto started = std::chrono::steady_clock::now();
        const auto elapsedMs = [started] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        };
        WorkerPool::Job job;
        job.cancellation = reply.cancellation();
        const auto answer = [reply, requestId, slot](HttpResponse response) {
            response.headers.set("X-Request-Id", requestId);
            response.keepUntilWritten = slot;
            reply(std::move(response));
        };
        job.run = [this, target, body = std::move(body), peer, source = std::move(source),
                   identity = std::move(identity), accepted, requestId, answer, reply, work,
                   elapsedMs](WorkerDatabase& db) {
            JsonRpcDispatcher::Result result;
            QString user = identity ? identity->user : QString();
            try {
                const std::optional<Caller> caller = callerOf(identity, peer, source, db, reply);
                if (!caller)
                    return;
                const CallerScope scope(db, *caller);
                result = dispatcher.dispatch(serverNameOf(target), body, db, reply.cancellation().get());
            } catch (const DatabaseCallError& e) {
                // Reading the caller's grants failed: nothing of the request ran.
                result.calls.push_back({serverNameOf(target), std::string("usuário não verificado: ") + e.what()});
                result.body =
                    wire::buildErrorResponse(nullptr, wire::RpcErrorCode::ServerBusy, QString::fromStdString(e.what()));
            } catch (const std::exception& e) {
                result.calls.push_back({serverNameOf(target), std::string("erro interno: ") + e.what()});
                result.body = wire::buildErrorResponse(nullptr, wire::RpcErrorCode::InternalError,
                                                       QStringLiteral("Erro interno do servidor"));
            }
            const double ms = elapsedMs();
            for (const CallRecord& call : result.calls) {
                calllog::call(peer, user, call.method, ms, call.outcome, requestId);
                metrics.call(call.method, call.outcome, ms / 1000);
            }
            if (result.body) {
                answer(jsonReply(std::move(*result.body), accepted, settings.compression));
            } else {
                HttpResponse empty;
                empty.status = http::status::no_content;
                answer(std::move(empty));
            }
        };
        job.drop = [this, target, peer, user = identity ? identity->user : QString(), requestId, reply, work,
                    elapsedMs] {
            const std::string outcome = "abandonada na fila: o cliente fechou a conexão";
            calllog::call(peer, user, serverNameOf(target), elapsedMs(), outcome, requestId);
            metrics.call(serverNameOf(target), outcome, elapsedMs() / 1000);
            reply(HttpServer::kDropConnection, {});
        };
        if (job.cancellation->cancelled()) {  // the client left while the call waited its turn
            job.drop();
            return;
        }
        if (!pool.tryPost(std::move(job))) {
            calllog::refusal(int(http::status::service_unavailable), peer,
                             QStringLiteral("fila de chamadas cheia (%1), pedido %2")
                                 .arg(settings.queueLimit)
                                 .arg(QString::fromStdString(requestId)));
            metrics.refused(int(http::status::service_unavailable));
            HttpResponse busy;
            busy.status = http::status::service_unavailable;
            busy.body = refusalBody(http::status::service_unavailable, "Servidor ocupado: tente novamente");
            answer(std::move(busy));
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
    std::unique_ptr<SignIn> signIn;
    // Before the pool and the connections, which hold its slots.
    CallGate gate;
    WorkerPool pool;
    ReadinessProbe probe;
    ServerMetrics metrics;
    asio::io_context ioc;
    SystemdNotifier notifier;
    ServiceEndpoints endpoints;
    std::unique_ptr<HttpServer> server;
};

AppServer::AppServer(AppServerSettings settings) : m_parts(std::make_unique<Parts>(std::move(settings))) {}

// Defined here because unique_ptr needs the complete Parts to delete it, and the header only
// declares that type.
AppServer::~AppServer() = default;

namespace {

void writePortFile(const QString& path, unsigned short port) {
    // QSaveFile writes to a temporary file and renames it on commit, so a process waiting for the
    // port never reads a half-written number.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(port) + '\n') < 0 || !file.commit())
        throw std::runtime_error("não foi possível gravar o arquivo de porta " + path.toStdString());
}

}  // namespace

void AppServer::run() {
    Parts& p = *m_parts;
    // One strand for the signal sets and the drain's timers: the stop handler
    // cancels the reload wait, which would otherwise keep the event loop running.
    const auto signalStrand = asio::make_strand(p.ioc);
    asio::signal_set reloadSignal(signalStrand, SIGHUP);
    asio::signal_set stopSignals(signalStrand, SIGTERM, SIGINT);
    asio::steady_timer drainDeadline(signalStrand);
    asio::steady_timer drainCheck(signalStrand);
    // The loop ends by itself once every connection is closed; the deadline
    // must not keep it running longer.
    std::function<void()> watchDrain = [&] {
        if (p.server->openConnections() == 0) {
            drainDeadline.cancel();
            return;
        }
        drainCheck.expires_after(std::chrono::milliseconds(50));
        drainCheck.async_wait([&](const boost::system::error_code& ec) {
            if (!ec)
                watchDrain();
        });
    };
    stopSignals.async_wait([&](const boost::system::error_code& ec, int signal) {
        if (ec)
            return;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(p.settings.stopTimeout).count();
        calllog::info(QStringLiteral("sinal %1 recebido: encerrando após as chamadas em andamento (no máximo %2 s)")
                          .arg(signal)
                          .arg(seconds));
        p.notifier.stopping();
        p.server->shutdown();
        reloadSignal.cancel();
        drainDeadline.expires_after(p.settings.stopTimeout);
        drainDeadline.async_wait([&p, seconds](const boost::system::error_code& waitError) {
            if (waitError)
                return;
            // A client that does not read its reply would hold the stop for
            // the whole write timeout: what is left is dropped with the process.
            calllog::info(QStringLiteral("prazo de encerramento de %1 s esgotado: %2 conexões fechadas sem a resposta "
                                         "completa; encerrado")
                              .arg(seconds)
                              .arg(p.server->openConnections()));
            std::fflush(nullptr);
            std::_Exit(0);
        });
        watchDrain();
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
    const QString listening = QStringLiteral("escutando em %1:%2%3, banco %4")
                                  .arg(QString::fromStdString(endpoint.address().to_string()))
                                  .arg(endpoint.port())
                                  .arg(p.server->tlsEnabled() ? QStringLiteral(" (HTTPS)") : QString())
                                  .arg(p.settings.database.redacted());
    calllog::info(listening);
    if (!p.signIn->required())
        calllog::warning(p.server->tlsEnabled()
                             ? QStringLiteral("AVISO: iniciado com --insecure: sem entrada nem controle de acesso "
                                              "por filial; qualquer um que alcance a porta lê todas as filiais")
                             : QStringLiteral("AVISO: iniciado com --insecure: sem entrada nem controle de acesso "
                                              "por filial, e HTTP sem TLS; qualquer um que alcance a porta lê "
                                              "todas as filiais"));
    if (!p.settings.portFile.isEmpty())
        writePortFile(p.settings.portFile, endpoint.port());
    // Ready for systemd once it listens and the database has answered; a
    // database that is not there yet delays it until it comes.
    p.probe.start([&p, listening] {
        calllog::info(QStringLiteral("pronto: o banco respondeu"));
        p.notifier.ready(listening);
    });
    p.notifier.startWatchdog();

    std::vector<std::thread> threads;
    // A throw out of run() must not leave joinable threads behind (that would
    // terminate the process): stop everything and join before passing it on.
    const auto stopAndJoin = [&p, &threads] {
        p.ioc.stop();
        for (std::thread& thread : threads)
            thread.join();
        p.pool.stop();
        p.probe.stop();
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
