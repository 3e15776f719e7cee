#include "tests/support/ScriptedAppServer.h"

#include "appserver/HttpServer.h"
#include "appserver/RequestPolicy.h"
#include "platform/core/TDateTime.h"
#include "platform/core/wire/JsonRpc.h"
#include "platform/core/wire/PacketWriter.h"
#include "platform/core/wire/ReplyEnvelope.h"
#include "platform/core/wire/RpcValue.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/json.hpp>

#include <thread>

namespace asio = boost::asio;
namespace http = boost::beast::http;
namespace json = boost::json;

struct ScriptedAppServer::Impl {
    struct ArmedFault {
        Fault fault;
        int remaining;  // < 0: forever
    };

    QString serverName;
    asio::io_context ioc;
    std::unique_ptr<HttpServer> server;
    std::thread thread;
    // Guards handlers, faults and calls. It is not recursive, so no code may call a locking method
    // while holding it. serverName needs no lock, as it is set before the thread starts and not
    // changed later.
    mutable std::mutex mutex;
    QMap<QString, Handler> handlers;
    QMap<QString, ArmedFault> faults;
    QList<Call> calls;

    std::optional<Fault> takeFault(const QString& method) {
        std::lock_guard lock(mutex);
        auto found = faults.find(method);
        if (found == faults.end())
            return std::nullopt;
        // Copied before the erase below, which invalidates the iterator. With times = 2 the first
        // call leaves 1, the second reaches 0 and removes the entry, and the third finds no fault.
        Fault fault = found->fault;
        if (found->remaining > 0 && --found->remaining == 0)
            faults.erase(found);
        return fault;
    }

    // Decodes the request; on a malformed one fills `error` with the response.
    std::optional<Call> decode(const std::string& target, const std::string& body, json::value& id,
                               std::string& error) {
        boost::system::error_code ec;
        const json::value request = json::parse(body, ec);
        // Valid JSON that is not an object, such as an array, gets the same parse error as broken
        // text.
        const json::object* object = ec ? nullptr : request.if_object();
        if (!object) {
            error = wire::buildErrorResponse(nullptr, wire::RpcErrorCode::ParseError, QStringLiteral("JSON inválido"));
            return std::nullopt;
        }
        // Read before the method is checked, so that later errors carry the caller's id. Without
        // one, id keeps the null that handle() gave it.
        if (const json::value* given = object->if_contains("id"))
            id = *given;
        const json::value* method = object->if_contains("method");
        if (!method || !method->is_string()) {
            error =
                wire::buildErrorResponse(id, wire::RpcErrorCode::InvalidRequest, QStringLiteral("falta \"method\""));
            return std::nullopt;
        }
        Call call;
        // Drops the leading slash of the path: "/Abc" names the object "Abc".
        call.serverName = QString::fromStdString(target).mid(1);
        call.method = wire::toQString(method->get_string());
        // Missing params, or params that are not an array, mean a call without arguments.
        if (const json::value* params = object->if_contains("params"); params && params->is_array()) {
            for (const json::value& param : params->get_array()) {
                // A by-reference argument is unwrapped here, so handlers see a plain value and
                // only byRef remembers the difference.
                const json::value* ref = wire::refTarget(param);
                QString why;
                std::optional<QVariant> value = wire::fromJson(ref ? *ref : param, &why);
                // One undecodable argument rejects the whole request, which is then neither
                // recorded nor counted against a fault.
                if (!value) {
                    error = wire::buildErrorResponse(id, wire::RpcErrorCode::InvalidParams, why);
                    return std::nullopt;
                }
                call.args.append(*value);
                call.byRef.append(ref != nullptr);
            }
        }
        return call;
    }

    // Builds the response body. The handler is copied under the lock but run outside it, so it may
    // itself call methods that lock, such as setHandler() or calls(), without a deadlock.
    std::string answer(Call& call, const json::value& id, const std::optional<Fault>& fault) {
        Handler handler;
        {
            std::lock_guard lock(mutex);
            handler = handlers.value(call.method);
        }
        json::value returned;
        // Checked ahead of faults and handlers: a request to the wrong object gets this error even
        // when its method has a fault armed.
        if (call.serverName != serverName)
            return wire::buildErrorResponse(
                id, wire::RpcErrorCode::MethodNotFound,
                QStringLiteral("Objeto de servidor desconhecido: \"%1\"").arg(call.serverName));
        if (fault && fault->kind == Fault::RpcError)
            return wire::buildErrorResponse(id, fault->code, fault->message);
        // The handler is skipped, but the reply is still a successful JSON-RPC result, with the
        // failure inside "return" and the by-reference arguments sent back as received.
        if (fault && fault->kind == Fault::ErrorEnvelope) {
            returned = wire::errorEnvelope(fault->message);
        } else if (!handler && call.method == QLatin1String("rpc.ping")) {
            returned = true;  // the object exists, as every module of the real server answers
        } else if (!handler) {
            return wire::buildErrorResponse(id, wire::RpcErrorCode::MethodNotFound,
                                            QStringLiteral("Método desconhecido: \"%1\"").arg(call.method));
        } else {
            returned = handler(call);
        }
        // Filled after the handler has run, so it carries the handler's changes. Keys are argument
        // positions: with arguments 0 and 2 by reference, refs has "0" and "2".
        json::object refs;
        for (int i = 0; i < call.args.size(); ++i)
            if (call.byRef[i])
                refs[std::to_string(i)] = wire::toJson(call.args[i]);
        json::object result{{"return", std::move(returned)}, {"refs", std::move(refs)}};
        return json::serialize(json::object{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
    }

    void handle(const std::string& target, const std::string& body, HttpServer::Reply reply) {
        json::value id = nullptr;
        std::string error;
        std::optional<Call> call = decode(target, body, id, error);
        // Protocol errors travel in the body under HTTP status 200.
        if (!call) {
            reply(http::status::ok, std::move(error));
            return;
        }
        {
            // Recorded before any fault applies, so dropped and delayed calls are listed too. The
            // list keeps its own copy, with the arguments as they were before a handler changes
            // them.
            std::lock_guard lock(mutex);
            calls.append(*call);
        }
        const std::optional<Fault> fault = takeFault(call->method);
        if (fault && fault->kind == Fault::DropConnection) {
            reply(HttpServer::kDropConnection, {});
            return;
        }
        if (fault && fault->kind == Fault::Delay) {
            // Waiting on a timer leaves the I/O thread free for other requests. The callback holds
            // the timer, which would otherwise be destroyed on return and cancel the wait, and
            // copies the call and id, which are locals here. The handler is looked up when the
            // timer fires, and passing no fault makes the answer a normal one.
            auto timer = std::make_shared<asio::steady_timer>(ioc, fault->delay);
            timer->async_wait([this, timer, call = *call, id, reply](const boost::system::error_code&) mutable {
                reply(http::status::ok, answer(call, id, std::nullopt));
            });
            return;
        }
        reply(http::status::ok, answer(*call, id, fault));
    }
};

ScriptedAppServer::ScriptedAppServer(QString serverName) : m_impl(std::make_unique<Impl>()) {
    Impl& impl = *m_impl;
    impl.serverName = std::move(serverName);
    impl.server = std::make_unique<HttpServer>(
        impl.ioc, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), HttpLimits{},
        [&impl](HttpRequest request, HttpServer::Reply reply) {
            if (request.method != http::verb::post)
                reply.refuse(http::status::method_not_allowed, kUsePost);
            else
                impl.handle(request.target, request.body, std::move(reply));
        },
        [](http::status, const std::string& message) {
            return wire::buildErrorResponse(nullptr, wire::RpcErrorCode::InvalidRequest,
                                            QString::fromStdString(message));
        });
    m_port = impl.server->localEndpoint().port();
    impl.server->start();
    impl.thread = std::thread([&impl] { impl.ioc.run(); });
}

ScriptedAppServer::~ScriptedAppServer() {
    // The I/O thread ends by itself once the acceptor and every connection are
    // closed, so no handler that refers to the server outlives it.
    m_impl->server->shutdown();
    // Destroying a std::thread that is still joinable would terminate the program.
    m_impl->thread.join();
}

void ScriptedAppServer::setHandler(const QString& method, Handler handler) {
    // A second handler for the same method replaces the first.
    std::lock_guard lock(m_impl->mutex);
    m_impl->handlers.insert(method, std::move(handler));
}

void ScriptedAppServer::setPacket(const QString& method, json::object packet) {
    setHandler(method, [packet = std::move(packet)](Call&) -> json::value { return wire::okEnvelope(packet); });
}

void ScriptedAppServer::setFault(const QString& method, Fault fault, int times) {
    std::lock_guard lock(m_impl->mutex);
    // Replaces any fault already armed for the method, together with its remaining count.
    m_impl->faults.insert(method, {fault, times});
}

void ScriptedAppServer::clearFault(const QString& method) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults.remove(method);
}

QList<ScriptedAppServer::Call> ScriptedAppServer::calls() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->calls;
}

QList<ScriptedAppServer::Call> ScriptedAppServer::callsOf(const QString& method) const {
    QList<Call> result;
    // Filters the copy that calls() takes under the lock, so this method must not lock as well.
    for (const Call& call : calls())
        if (call.method == method)
            result.append(call);
    return result;
}

void ScriptedAppServer::clearCalls() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->calls.clear();
}

json::object ScriptedAppServer::packet(const QStringList& fields, const QList<QVariantList>& rows) {
    wire::PacketWriter writer;
    for (const QString& field : fields) {
        // "NAME:string:4" gives the name, the kind and the size 4; only strings use the third
        // part. An unknown kind throws, so a mistyped descriptor stops the test.
        const QStringList parts = field.split(':');
        const std::string name = parts.value(0).toStdString();
        const QString kind = parts.value(1);
        if (kind == QLatin1String("string"))
            writer.addField(name, wire::FieldKind::String, parts.value(2).toInt());
        else if (kind == QLatin1String("datetime"))
            writer.addField(name, wire::FieldKind::DateTime);
        else if (kind == QLatin1String("float"))
            writer.addField(name, wire::FieldKind::Float);
        else
            throw std::invalid_argument("ScriptedAppServer::packet: bad field " + field.toStdString());
    }
    for (const QVariantList& row : rows) {
        writer.beginRow();
        for (const QVariant& cell : row) {
            if (!cell.isValid() || cell.isNull())
                writer.addNull();
            else if (cell.metaType() == QMetaType::fromType<TDateTime>())
                writer.addNumber(cell.value<TDateTime>().Value);
            else if (cell.metaType() == QMetaType::fromType<QString>())
                writer.addString(cell.toString().toUtf8().toStdString());
            else
                writer.addNumber(cell.toDouble());
        }
        writer.endRow();
    }
    return writer.take();
}
