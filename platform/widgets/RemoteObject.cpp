#include "platform/widgets/RemoteObject.h"

#include "platform/core/wire/JsonRpc.h"
#include "platform/core/wire/ReplyDecoder.h"
#include "platform/core/wire/RpcValue.h"
#include "platform/widgets/ERemoteError.h"
#include "platform/widgets/RpcHttpClient.h"
#include "platform/widgets/SignInSession.h"
#include "platform/widgets/SystemReply.h"

#include <QMap>
#include <QRegularExpression>

namespace {

// The system method every remote data module answers; an unknown object answers -32601.
constexpr const char* kPingMethod = "rpc.ping";
// The path that answers the server's own methods when no module is named.
constexpr const char* kSystemTarget = "/rpc";
// The code of a call refused for want of a valid sign-in (HTTP 401).
constexpr int kUnauthorizedCode = -32001;

// Compares the exact type, with no conversion: a text "12" does not pass for an int, though
// QVariant could convert it.
bool holds(const QVariant& value, QMetaType type) { return value.metaType() == type; }

// Names a value's type for the user's message. An invalid QVariant stands for null and is tested
// first; what is neither date, text nor boolean is called a number.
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

void RemoteObject::checkParameters(const ServerList& servers, int deadlineMs, ServerList& trimmed) const {
    if (servers.isEmpty())
        throw ERemoteError(QStringLiteral("O endereço do servidor de aplicação não foi informado."));
    for (const ServerAddress& server : servers) {
        if (server.host.trimmed().isEmpty())
            throw ERemoteError(QStringLiteral("O endereço do servidor de aplicação não foi informado."));
        if (server.port < 1 || server.port > 65535)
            throw ERemoteError(
                QStringLiteral("A porta do servidor de aplicação (%1) deve estar entre 1 e 65535.").arg(server.port));
        trimmed.append({server.host.trimmed(), server.port, server.tls});
    }
    if (deadlineMs <= 0)
        throw ERemoteError(
            QStringLiteral("O prazo das chamadas ao servidor de aplicação deve ser positivo (%1 ms).").arg(deadlineMs));
}

void RemoteObject::openSystem(const ServerList& servers, int deadlineMs) {
    close();
    ServerList trimmed;
    checkParameters(servers, deadlineMs, trimmed);
    m_client->setServers(trimmed);
    m_serverName.clear();
    m_target = kSystemTarget;
    m_deadlineMs = deadlineMs;
    m_open = true;
}

void RemoteObject::open(const ServerList& servers, const QString& serverName, int deadlineMs) {
    close();
    ServerList trimmed;
    checkParameters(servers, deadlineMs, trimmed);
    static const QRegularExpression objectName(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    if (!objectName.match(serverName).hasMatch())
        throw ERemoteError(QStringLiteral("Nome de objeto remoto inválido: \"%1\".").arg(serverName));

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

void RemoteObject::setCaFile(const QString& caFile) {
    try {
        m_client->setCaFile(caFile);
    } catch (const std::runtime_error& e) {
        throw ERemoteError(QString::fromUtf8(e.what()));
    }
}

std::string RemoteObject::request(const QString& method, const QList<wire::RpcArg>& args, std::int64_t id) const {
    try {
        return wire::buildRequest(method.toStdString(), args, id);
    } catch (const wire::ValueError& e) {
        throw ERemoteError(QStringLiteral("Argumento de %1 sem representação para o servidor de aplicação: %2")
                               .arg(method, QString::fromUtf8(e.what())));
    }
}

RpcHttpClient::Response RemoteObject::send(const std::string& body) {
    m_client->setAuthorization(SignInSession::instance().authorization());
    const ServerAddress before = m_client->server();
    RpcHttpClient::Response response;
    try {
        response = m_client->post(m_target, body, m_deadlineMs);
    } catch (const ERemoteError&) {
        reportServerChange(before);
        throw;
    }
    reportServerChange(before);
    return response;
}

// A refusal for want of a valid sign-in asks the operator and goes again, as
// often as the operator signs in; only giving up fails the call.
RpcHttpClient::Response RemoteObject::sendSignedIn(const std::string& body) {
    for (;;) {
        RpcHttpClient::Response response = send(body);
        if (response.status != 401)
            return response;
        QString reason = QStringLiteral("Autenticação necessária.");
        try {
            const SystemReply refusal = SystemReply::parse(response.status, response.body);
            if (!refusal.errorMessage.isEmpty())
                reason = refusal.errorMessage;
        } catch (const std::runtime_error&) {
            // A 401 without a JSON-RPC body still means what its status says.
        }
        const bool signedIn = SignInSession::instance().prompt(
            reason, [this](const QString& name, const QString& password) { signIn(name, password); });
        if (!signedIn)
            throw ERemoteError(QStringLiteral("%1 (servidor de aplicação %2)").arg(reason, endpoint()),
                               kUnauthorizedCode);
    }
}

SystemReply RemoteObject::systemCall(const QString& method, const QList<wire::RpcArg>& args) {
    if (m_target.empty())
        throw ERemoteError(
            QStringLiteral("A conexão com o servidor de aplicação não está aberta (chamada a %1).").arg(method));
    const RpcHttpClient::Response response = send(request(method, args, ++m_lastId));
    try {
        return SystemReply::parse(response.status, response.body);
    } catch (const std::runtime_error& e) {
        throw ERemoteError(
            QStringLiteral("%1 (servidor de aplicação %2, %3)").arg(QString::fromUtf8(e.what()), endpoint(), method));
    }
}

RemoteObject::Identity RemoteObject::whoAmI() {
    const SystemReply reply = systemCall(QStringLiteral("rpc.whoami"));
    if (reply.unauthorized())
        return {true, QString()};
    if (reply.errorCode == wire::RpcErrorCode::MethodNotFound)
        return {false, QString()};
    if (!reply.result)
        throw ERemoteError(QStringLiteral("%1 (servidor de aplicação %2)").arg(reply.errorMessage, endpoint()),
                           reply.errorCode);
    const boost::json::value* required = reply.result->if_contains("signInRequired");
    const boost::json::value* user = reply.result->if_contains("user");
    Identity identity;
    identity.signInRequired = required && required->is_bool() && required->as_bool();
    if (user && user->is_string())
        identity.user = QString::fromUtf8(user->as_string().data(), user->as_string().size());
    return identity;
}

void RemoteObject::signIn(const QString& name, const QString& password) {
    // As the token: the password leaves this machine only over TLS.
    if (!m_client->server().keepsSecrets())
        throw ERemoteError(QStringLiteral("O servidor de aplicação %1 pede entrada sem TLS: a senha não é enviada "
                                          "sem criptografia a outra máquina; use https://%1.")
                               .arg(endpoint()));
    const SystemReply reply = systemCall(QStringLiteral("rpc.login"), {{name}, {password}});
    if (!reply.result)
        throw ERemoteError(reply.errorMessage, reply.errorCode);
    try {
        SignInSession::instance().start(reply.grant());
    } catch (const std::runtime_error& e) {
        throw ERemoteError(
            QStringLiteral("%1 (servidor de aplicação %2)").arg(QString::fromUtf8(e.what()), endpoint()));
    }
}

// Renews the token on the way to a call once a third of its lifetime is left.
// A server that refuses the renewal (the token expired meanwhile) answers the
// call itself with 401, which asks the operator.
void RemoteObject::renewIfDue() {
    SignInSession& session = SignInSession::instance();
    if (!session.renewalDue())
        return;
    const SystemReply reply = systemCall(QStringLiteral("rpc.renew"));
    if (reply.unauthorized())
        return;
    if (!reply.result)
        throw ERemoteError(
            QStringLiteral("%1 (servidor de aplicação %2, rpc.renew)").arg(reply.errorMessage, endpoint()),
            reply.errorCode);
    try {
        session.start(reply.grant());
    } catch (const std::runtime_error& e) {
        throw ERemoteError(
            QStringLiteral("%1 (servidor de aplicação %2, rpc.renew)").arg(QString::fromUtf8(e.what()), endpoint()));
    }
}

RemoteObject::Reply RemoteObject::call(const QString& method, const QList<DispatchArg>& args) {
    QList<wire::RpcArg> wireArgs;
    for (const DispatchArg& arg : args)
        wireArgs.append({arg.value(), arg.isReference()});
    const std::int64_t id = ++m_lastId;
    const std::string body = request(method, wireArgs, id);
    renewIfDue();
    const RpcHttpClient::Response response = sendSignedIn(body);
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

// Compares only the start and the end of the call: going from A to B and back to A reports
// nothing.
void RemoteObject::reportServerChange(const ServerAddress& before) const {
    if (m_serverChanged && m_client->server() != before)
        m_serverChanged(m_client->server());
}

void RemoteObject::writeBack(const QString& method, const QList<DispatchArg>& args, const Reply& reply) const {
    // Check every value before writing any, so a bad reply changes nothing.
    QMap<int, QVariant> values;
    for (int i = 0; i < args.size(); ++i) {
        // A by-reference argument that the reply leaves out keeps its value, and a value returned
        // for a by-value argument is ignored.
        if (!args[i].isReference() || !reply.rpc.refs.contains(i))
            continue;
        const QVariant value = reply.rpc.refs.value(i);
        const bool fits = std::visit(
            [&](auto* variable) {
                using T = std::remove_pointer_t<decltype(variable)>;
                // A double variable also takes whole numbers, so a 5 that came as int is stored as
                // 5.0. Other variables need their exact type, and a null fits none of them.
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
    // Runs in ascending argument position, so if two arguments refer to the same variable, the
    // later one wins.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        std::visit(
            [&](auto* variable) {
                using T = std::remove_pointer_t<decltype(variable)>;
                *variable = it.value().template value<T>();
            },
            args[it.key()].reference());
}
