#include "platform/widgets/RemoteObject.h"

#include "platform/core/wire/JsonRpc.h"
#include "platform/core/wire/ReplyDecoder.h"
#include "platform/core/wire/RpcValue.h"
#include "platform/widgets/ERemoteError.h"
#include "platform/widgets/RpcHttpClient.h"

#include <QMap>
#include <QRegularExpression>

namespace {

// The system method every remote data module answers; an unknown object answers -32601.
constexpr const char* kPingMethod = "rpc.ping";

bool holds(const QVariant& value, QMetaType type) { return value.metaType() == type; }

QString kindOf(const QVariant& value) {
    if (!value.isValid())
        return QStringLiteral("nulo");
    if (holds(value, QMetaType::fromType<TDateTime>()))
        return QStringLiteral("data");
    if (holds(value, QMetaType::fromType<QString>()))
        return QStringLiteral("texto");
    if (holds(value, QMetaType::fromType<bool>()))
        return QStringLiteral("lógico");
    return QStringLiteral("número");
}

}  // namespace

struct RemoteObject::Reply {
    wire::RpcReply rpc;
};

RemoteObject::RemoteObject() : m_client(std::make_unique<RpcHttpClient>()) {}

RemoteObject::~RemoteObject() = default;

ServerAddress RemoteObject::server() const { return m_client->server(); }

QString RemoteObject::endpoint() const { return server().text(); }

void RemoteObject::open(const ServerList& servers, const QString& serverName, int deadlineMs) {
    close();
    if (servers.isEmpty())
        throw ERemoteError(QStringLiteral("O endereço do servidor de aplicação não foi informado."));
    ServerList trimmed;
    for (const ServerAddress& server : servers) {
        if (server.host.trimmed().isEmpty())
            throw ERemoteError(QStringLiteral("O endereço do servidor de aplicação não foi informado."));
        if (server.port < 1 || server.port > 65535)
            throw ERemoteError(
                QStringLiteral("A porta do servidor de aplicação (%1) deve estar entre 1 e 65535.").arg(server.port));
        trimmed.append({server.host.trimmed(), server.port});
    }
    static const QRegularExpression objectName(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    if (!objectName.match(serverName).hasMatch())
        throw ERemoteError(QStringLiteral("Nome de objeto remoto inválido: \"%1\".").arg(serverName));
    if (deadlineMs <= 0)
        throw ERemoteError(
            QStringLiteral("O prazo das chamadas ao servidor de aplicação deve ser positivo (%1 ms).").arg(deadlineMs));

    m_client->setServers(trimmed);
    m_serverName = serverName;
    m_target = '/' + serverName.toStdString();
    m_deadlineMs = deadlineMs;
    const QString ping = QString::fromLatin1(kPingMethod);
    try {
        call(ping, {});
    } catch (ERemoteError& e) {
        m_client->disconnect();
        e.noteCall({endpoint(), ping, {}});
        if (e.rpcCode() == wire::RpcErrorCode::MethodNotFound) {
            ERemoteError missing(QStringLiteral("O servidor de aplicação (%1) não tem o objeto remoto \"%2\".")
                                     .arg(endpoint(), serverName),
                                 e.rpcCode());
            missing.noteCall(e.call());
            throw missing;
        }
        throw;
    }
    m_open = true;
}

void RemoteObject::setConnectTimeout(int ms) { m_client->setConnectTimeout(ms); }

void RemoteObject::close() {
    m_open = false;
    m_client->disconnect();
}

QVariant RemoteObject::invoke(const QString& method, const QList<DispatchArg>& args) {
    if (!m_open)
        throw ERemoteError(
            QStringLiteral("A conexão com o servidor de aplicação não está aberta (chamada a %1).").arg(method));
    try {
        const Reply reply = call(method, args);
        writeBack(method, args, reply);
        return reply.rpc.returnValue;
    } catch (ERemoteError& e) {
        e.noteCall({endpoint(), method, {}});
        throw;
    }
}

RemoteObject::Reply RemoteObject::call(const QString& method, const QList<DispatchArg>& args) {
    QList<wire::RpcArg> wireArgs;
    for (const DispatchArg& arg : args)
        wireArgs.append({arg.value(), arg.isReference()});
    const std::int64_t id = ++m_lastId;
    std::string body;
    try {
        body = wire::buildRequest(method.toStdString(), wireArgs, id);
    } catch (const wire::ValueError& e) {
        throw ERemoteError(QStringLiteral("Argumento de %1 sem representação para o servidor de aplicação: %2")
                               .arg(method, QString::fromUtf8(e.what())));
    }

    const ServerAddress before = m_client->server();
    RpcHttpClient::Response response;
    try {
        response = m_client->post(m_target, body, m_deadlineMs);
    } catch (const ERemoteError&) {
        reportServerChange(before);
        throw;
    }
    reportServerChange(before);
    const QString where = endpoint();
    const QString& requestId = response.requestId;
    Reply reply;
    try {
        reply.rpc = wire::parseReply(response.body);
    } catch (const wire::ProtocolError& e) {
        if (response.status != 200)
            throw ERemoteError(QStringLiteral("O servidor de aplicação (%1) respondeu HTTP %2 %3 a %4 (pedido %5).")
                                   .arg(where)
                                   .arg(response.status)
                                   .arg(QString::fromStdString(response.reason), method, requestId),
                               0, requestId);
        throw ERemoteError(QStringLiteral("%1 (servidor de aplicação %2, %3, pedido %4)")
                               .arg(QString::fromUtf8(e.what()), where, method, requestId),
                           0, requestId);
    }
    if (reply.rpc.error)
        throw ERemoteError(
            QStringLiteral("%1 (servidor de aplicação %2, pedido %3)").arg(reply.rpc.error->message, where, requestId),
            reply.rpc.error->code, requestId);
    if (reply.rpc.id != id)
        throw ERemoteError(
            QStringLiteral("Resposta inválida do servidor: id %1 para a chamada %2 de %3 (%4, pedido %5)")
                .arg(reply.rpc.id)
                .arg(id)
                .arg(method, where, requestId),
            0, requestId);
    return reply;
}

void RemoteObject::reportServerChange(const ServerAddress& before) const {
    if (m_serverChanged && m_client->server() != before)
        m_serverChanged(m_client->server());
}

void RemoteObject::writeBack(const QString& method, const QList<DispatchArg>& args, const Reply& reply) const {
    // Check every value before writing any, so a bad reply changes nothing.
    QMap<int, QVariant> values;
    for (int i = 0; i < args.size(); ++i) {
        if (!args[i].isReference() || !reply.rpc.refs.contains(i))
            continue;
        const QVariant value = reply.rpc.refs.value(i);
        const bool fits = std::visit(
            [&](auto* variable) {
                using T = std::remove_pointer_t<decltype(variable)>;
                if constexpr (std::is_same_v<T, double>)
                    return holds(value, QMetaType::fromType<double>()) || holds(value, QMetaType::fromType<int>()) ||
                           holds(value, QMetaType::fromType<qlonglong>());
                else
                    return holds(value, QMetaType::fromType<T>());
            },
            args[i].reference());
        if (!fits)
            throw ERemoteError(
                QStringLiteral("Resposta inválida do servidor (%1): o argumento %2 de %3 voltou como %4, "
                               "de outro tipo que o enviado.")
                    .arg(endpoint())
                    .arg(i + 1)
                    .arg(method, kindOf(value)));
        values.insert(i, value);
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        std::visit(
            [&](auto* variable) {
                using T = std::remove_pointer_t<decltype(variable)>;
                *variable = it.value().template value<T>();
            },
            args[it.key()].reference());
}
