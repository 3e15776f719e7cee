#include "appserver/JsonRpcDispatcher.h"

#include "appserver/RpcFault.h"
#include "appserver/WorkerDatabase.h"
#include "platform/core/TDateTime.h"
#include "platform/core/wire/JsonRpc.h"
#include "platform/core/wire/RpcValue.h"

#include <boost/json.hpp>

#include <cmath>

namespace json = boost::json;
using namespace wire::RpcErrorCode;

namespace {

QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QString kindName(ArgKind kind) {
    return kind == ArgKind::String ? QStringLiteral("um texto") : QStringLiteral("uma data ({\"$date\": n})");
}

bool fits(const QVariant& value, ArgKind kind) {
    if (kind == ArgKind::String)
        return value.metaType() == QMetaType::fromType<QString>();
    return value.metaType() == QMetaType::fromType<TDateTime>() && std::isfinite(value.value<TDateTime>().Value);
}

struct DecodedArgs {
    std::vector<QVariant> values;
    std::vector<bool> byRef;
};

DecodedArgs decodeArgs(const RemoteMethod& method, const json::array& params) {
    const QString methodName = QString::fromStdString(method.name);
    if (params.size() != method.args.size())
        throw RpcFault(InvalidParams, QStringLiteral("Parâmetros inválidos em %1: espera %2 argumento(s), recebeu %3")
                                          .arg(methodName)
                                          .arg(method.args.size())
                                          .arg(params.size()));
    DecodedArgs decoded;
    for (size_t i = 0; i < params.size(); ++i) {
        const ArgSpec& declared = method.args[i];
        const json::value* ref = wire::refTarget(params[i]);
        const json::value& written = ref ? *ref : params[i];
        const QString where = QStringLiteral("Parâmetros inválidos em %1: o argumento %2 (%3)")
                                  .arg(methodName)
                                  .arg(i + 1)
                                  .arg(QString::fromStdString(declared.name));
        QString error;
        std::optional<QVariant> value = wire::fromJson(written, &error);
        if (!value)
            throw RpcFault(InvalidParams, QStringLiteral("%1 não é um valor válido: %2").arg(where, error));
        if (!fits(*value, declared.kind))
            throw RpcFault(
                InvalidParams,
                QStringLiteral("%1 deve ser %2, veio %3").arg(where, kindName(declared.kind), wire::kindName(written)));
        decoded.values.push_back(std::move(*value));
        decoded.byRef.push_back(ref != nullptr);
    }
    return decoded;
}

std::string outcomeOf(const MethodResult& result) {
    if (result.text)
        return "ok";  // only packets are written as text
    const json::object* envelope = result.value.if_object();
    const json::value* ok = envelope ? envelope->if_contains("ok") : nullptr;
    if (ok && ok->is_bool() && !ok->get_bool()) {
        const json::value* error = envelope->if_contains("error");
        return "falha: " + std::string(error && error->is_string() ? error->get_string() : "");
    }
    return "ok";
}

class Call {
public:
    Call(const RemoteDataModuleRegistry& registry, std::string_view serverName, WorkerDatabase& db)
        : m_registry(registry), m_serverName(serverName), m_db(db) {}

    // The response text to one request object, or nullopt for a notification.
    std::optional<std::string> run(const json::value& request, CallRecord& record) {
        const json::object* object = request.if_object();
        if (!object)
            return invalid(record, QStringLiteral("Requisição inválida: esperava um objeto JSON-RPC"));
        const json::value* id = object->if_contains("id");
        if (id && !id->is_string() && !id->is_number() && !id->is_null())
            return invalid(record, QStringLiteral("Requisição inválida: \"id\" deve ser texto, número ou nulo"));
        const json::value replyId = id ? *id : json::value(nullptr);
        const json::value* version = object->if_contains("jsonrpc");
        if (!version || !version->is_string() || version->get_string() != "2.0")
            return invalid(record, QStringLiteral("Requisição inválida: o membro \"jsonrpc\" deve ser \"2.0\""),
                           replyId);
        const json::value* method = object->if_contains("method");
        if (!method || !method->is_string())
            return invalid(record, QStringLiteral("Requisição inválida: falta \"method\" de texto"), replyId);
        record.method = std::string(m_serverName) + "." + std::string(method->get_string());

        std::string response = invoke(*object, method->get_string(), replyId, record);
        if (!id)
            return std::nullopt;
        return response;
    }

private:
    std::optional<std::string> invalid(CallRecord& record, const QString& message, const json::value& id = nullptr) {
        record.method = std::string(m_serverName) + ".?";
        record.outcome = "erro " + std::to_string(InvalidRequest) + ": " + message.toStdString();
        return wire::buildErrorResponse(id, InvalidRequest, message);
    }

    std::string invoke(const json::object& request, std::string_view methodName, const json::value& id,
                       CallRecord& record) {
        try {
            const RemoteMethod& method = findMethod(methodName);
            DecodedArgs args = decodeArgs(method, params(request));
            MethodResult returned = method.body(args.values, m_db);
            record.outcome = outcomeOf(returned);
            return success(id, returned, args);
        } catch (const RpcFault& fault) {
            record.outcome = "erro " + std::to_string(fault.code) + ": " + fault.message.toStdString();
            return wire::buildErrorResponse(id, fault.code, fault.message);
        } catch (const std::exception& e) {
            record.outcome = "erro " + std::to_string(InternalError) + ": " + e.what();
            return wire::buildErrorResponse(id, InternalError, QStringLiteral("Erro interno do servidor"));
        }
    }

    const RemoteMethod& findMethod(std::string_view methodName) const {
        const RemoteDataModule* module = m_registry.find(m_serverName);
        if (!module)
            throw RpcFault(MethodNotFound,
                           QStringLiteral("Objeto de servidor desconhecido: \"%1\"").arg(fromUtf8(m_serverName)));
        const RemoteMethod* method = module->findMethod(methodName);
        if (!method)
            throw RpcFault(
                MethodNotFound,
                QStringLiteral("Método desconhecido: \"%1\" em %2").arg(fromUtf8(methodName), fromUtf8(m_serverName)));
        return *method;
    }

    static const json::array& params(const json::object& request) {
        static const json::array none;
        const json::value* params = request.if_contains("params");
        if (!params)
            return none;
        if (params->is_object())
            throw RpcFault(InvalidParams, QStringLiteral("Parâmetros inválidos: parâmetros nomeados não são aceitos, "
                                                         "use uma lista posicional"));
        if (!params->is_array())
            throw RpcFault(InvalidRequest, QStringLiteral("Requisição inválida: \"params\" deve ser uma lista"));
        return params->get_array();
    }

    // A packet's text becomes the response in its own buffer (a large reply is
    // not copied again).
    static std::string success(const json::value& id, MethodResult& returned, const DecodedArgs& args) {
        json::object refs;
        for (size_t i = 0; i < args.values.size(); ++i)
            if (args.byRef[i])
                refs[std::to_string(i)] = wire::toJson(args.values[i]);
        std::string response = returned.text ? std::move(*returned.text) : json::serialize(returned.value);
        response.insert(0, "{\"jsonrpc\":\"2.0\",\"id\":" + json::serialize(id) + ",\"result\":{\"return\":");
        response += ",\"refs\":";
        response += json::serialize(refs);
        response += "}}";
        return response;
    }

    const RemoteDataModuleRegistry& m_registry;
    std::string_view m_serverName;
    WorkerDatabase& m_db;
};

}  // namespace

JsonRpcDispatcher::Result JsonRpcDispatcher::dispatch(std::string_view serverName, std::string_view body,
                                                      WorkerDatabase& db) const {
    Result result;
    boost::system::error_code ec;
    json::parse_options options;
    options.max_depth = kMaxDepth;
    const json::value request = json::parse(body, ec, {}, options);
    if (ec) {
        const QString message = QStringLiteral("JSON inválido: %1").arg(QString::fromStdString(ec.message()));
        result.calls.push_back(
            {std::string(serverName), "erro " + std::to_string(ParseError) + ": " + message.toStdString()});
        result.body = wire::buildErrorResponse(nullptr, ParseError, message);
        return result;
    }

    Call call(m_registry, serverName, db);
    if (!request.is_array()) {
        CallRecord record;
        result.body = call.run(request, record);
        result.calls.push_back(std::move(record));
        return result;
    }

    const json::array& batch = request.get_array();
    if (batch.empty() || batch.size() > kMaxBatch) {
        const QString message =
            batch.empty() ? QStringLiteral("Requisição inválida: lote vazio")
                          : QStringLiteral("Requisição inválida: lote com mais de %1 chamadas").arg(kMaxBatch);
        result.calls.push_back(
            {std::string(serverName), "erro " + std::to_string(InvalidRequest) + ": " + message.toStdString()});
        result.body = wire::buildErrorResponse(nullptr, InvalidRequest, message);
        return result;
    }
    std::string responses;
    for (const json::value& element : batch) {
        CallRecord record;
        if (std::optional<std::string> response = call.run(element, record))
            responses += (responses.empty() ? "[" : ",") + *response;
        result.calls.push_back(std::move(record));
    }
    if (!responses.empty())
        result.body = responses + "]";
    return result;
}
