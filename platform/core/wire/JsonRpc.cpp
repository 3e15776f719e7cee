#include "platform/core/wire/JsonRpc.h"

#include "platform/core/wire/RpcValue.h"

#include <boost/json.hpp>

#include <memory>

namespace wire {

namespace json = boost::json;

std::string buildRequest(std::string_view method, const QList<RpcArg>& args, std::int64_t id) {
    json::array params;
    params.reserve(static_cast<size_t>(args.size()));
    for (const RpcArg& arg : args) {
        json::value value = toJson(arg.value);
        if (arg.byRef) {
            json::object ref;
            ref[kRefTag] = std::move(value);
            params.emplace_back(std::move(ref));
        } else {
            params.emplace_back(std::move(value));
        }
    }
    json::object request;
    request["jsonrpc"] = "2.0";
    request["id"] = id;
    request["method"] = method;
    request["params"] = std::move(params);
    return json::serialize(request);
}

std::string buildErrorResponse(const json::value& id, int code, const QString& message) {
    json::object error;
    error["code"] = code;
    error["message"] = toJsonString(message);
    json::object response;
    response["jsonrpc"] = "2.0";
    response["id"] = id;
    response["error"] = std::move(error);
    return json::serialize(response);
}

[[noreturn]] static void protocolError(const QString& what) {
    throw ProtocolError(QStringLiteral("Resposta inválida do servidor: %1").arg(what).toStdString());
}

namespace {

std::int64_t replyId(const json::object& response) {
    const json::value* id = response.if_contains("id");
    if (!id)
        protocolError(QStringLiteral("falta o membro \"id\""));
    if (id->is_null())
        return 0;
    if (!id->is_int64() && !id->is_uint64())
        protocolError(QStringLiteral("\"id\" não é um número inteiro"));
    return id->to_number<std::int64_t>();
}

RpcError replyError(const json::value& error) {
    const json::object* object = error.if_object();
    const json::value* code = object ? object->if_contains("code") : nullptr;
    const json::value* message = object ? object->if_contains("message") : nullptr;
    if (!code || !code->is_int64() || !message || !message->is_string())
        protocolError(QStringLiteral("\"error\" sem \"code\" inteiro e \"message\" de texto"));
    return {static_cast<int>(code->get_int64()), toQString(message->get_string())};
}

QMap<int, QVariant> replyRefs(const json::object& result) {
    QMap<int, QVariant> refs;
    const json::value* member = result.if_contains("refs");
    if (!member)
        return refs;
    const json::object* object = member->if_object();
    if (!object)
        protocolError(QStringLiteral("\"refs\" não é um objeto"));
    for (const auto& entry : *object) {
        bool isNumber = false;
        const int index =
            QString::fromUtf8(entry.key().data(), static_cast<qsizetype>(entry.key().size())).toInt(&isNumber);
        if (!isNumber || index < 0)
            protocolError(QStringLiteral("chave de \"refs\" não é uma posição de argumento"));
        QString error;
        std::optional<QVariant> value = fromJson(entry.value(), &error);
        if (!value)
            protocolError(QStringLiteral("valor de \"refs\" inválido: %1").arg(error));
        refs.insert(index, *value);
    }
    return refs;
}

}  // namespace

RpcReply parseReply(std::string_view body) {
    // The reply is read, never edited, and freed as a whole: an arena (sized for
    // a tree about twice the text) saves an allocation and a free per cell.
    json::storage_ptr arena = json::make_shared_resource<json::monotonic_resource>(2 * body.size() + 1024);
    boost::system::error_code ec;
    json::parse_options options;
    options.max_depth = 64;
    auto document = std::make_shared<json::value>(json::parse(body, ec, arena, options));
    if (ec)
        protocolError(QStringLiteral("JSON inválido (%1)").arg(QString::fromStdString(ec.message())));
    const json::object* response = document->if_object();
    if (!response)
        protocolError(QStringLiteral("não é um objeto JSON-RPC"));
    const json::value* version = response->if_contains("jsonrpc");
    if (!version || !version->is_string() || version->get_string() != "2.0")
        protocolError(QStringLiteral("\"jsonrpc\" não é \"2.0\""));

    RpcReply reply;
    reply.id = replyId(*response);
    if (const json::value* error = response->if_contains("error")) {
        reply.error = replyError(*error);
        return reply;
    }
    const json::value* resultValue = response->if_contains("result");
    const json::object* result = resultValue ? resultValue->if_object() : nullptr;
    if (!result)
        protocolError(QStringLiteral("falta \"result\" com \"return\""));
    const json::value* returned = result->if_contains("return");
    if (!returned)
        protocolError(QStringLiteral("falta \"return\" no resultado"));
    if (returned->is_array() || (returned->is_object() && !fromJson(*returned))) {
        reply.returnValue = toOleVariant(JsonDocumentRef(document, returned));
    } else {
        QString error;
        std::optional<QVariant> value = fromJson(*returned, &error);
        if (!value)
            protocolError(error);
        reply.returnValue = *value;
    }
    reply.refs = replyRefs(*result);
    return reply;
}

}  // namespace wire
