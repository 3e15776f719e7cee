#include "appserver/JsonRpcDispatcher.h"

#include "appserver/CallCancellation.h"
#include "appserver/QuotedValue.h"
#include "appserver/RpcFault.h"
#include "appserver/WorkerDatabase.h"
#include "platform/core/TDateTime.h"
#include "platform/core/wire/JsonRpc.h"
#include "platform/core/wire/PacketWriter.h"
#include "platform/core/wire/RpcValue.h"

#include <boost/json.hpp>

namespace json = boost::json;
using namespace wire::RpcErrorCode;

namespace {

// A string_view need not end in NUL, so its length is passed along.
QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QString kindName(ArgKind kind) {
    return kind == ArgKind::String ? QStringLiteral("um texto") : QStringLiteral("uma data ({\"$date\": n})");
}

// Compares the exact type and converts nothing: a number is refused for a text argument even
// though QVariant could turn it into one. An invalid QVariant fits neither kind.
bool fits(const QVariant& value, ArgKind kind) {
    return value.metaType() ==
           (kind == ArgKind::String ? QMetaType::fromType<QString>() : QMetaType::fromType<TDateTime>());
}

struct DecodedArgs {
    std::vector<QVariant> values;
    std::vector<bool> byRef;
    // What the caller sent by reference: only a value the method changed goes back.
    std::vector<QVariant> sent;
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
        // Every text argument is a key or a selection of keys, and neither
        // engine compares a NUL literally.
        if (declared.kind == ArgKind::String && value->toString().contains(QChar(0)))
            throw RpcFault(InvalidParams,
                           QStringLiteral("%1 contém o caractere NUL (\\u0000), que não é aceito").arg(where));
        decoded.sent.push_back(ref ? *value : QVariant());
        decoded.values.push_back(std::move(*value));
        decoded.byRef.push_back(ref != nullptr);
    }
    return decoded;
}

// The outcome for the log. A method can fail without throwing by returning an envelope: {"ok":
// false, "error": "x"} gives "falha: x", and a missing or non-text error leaves nothing after the
// colon. A result without a boolean "ok" counts as a success.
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

const char* const kAbandoned = "abandonada: o cliente fechou a conexão";

// A null pointer means the caller offers no cancellation.
bool isCancelled(const CallCancellation* cancellation) { return cancellation && cancellation->cancelled(); }

// The bytes one call's response may take: the per-call limit, or what is left
// of its batch's when that is less.
struct ReplyBudget {
    // Counts the whole response text, not only the method's result.
    size_t bytes = 0;
    size_t batchLimit = 0;  // 0: the per-call limit binds
    bool exceeded = false;  // set by the call that went past it
};

// Under a batch limit the message names the full limit, not the remainder: with 300 of 1000 bytes
// left it says 1000.
RpcFault replyTooLarge(const ReplyBudget& budget, std::string_view method) {
    if (budget.batchLimit > 0)
        return RpcFault(ReplyTooLarge, QStringLiteral("Resposta grande demais: com %1 o lote passaria do limite de %2 "
                                                      "bytes de resposta por lote; envie menos chamadas por lote")
                                           .arg(fromUtf8(method))
                                           .arg(budget.batchLimit));
    return RpcFault(ReplyTooLarge, QStringLiteral("Resposta grande demais: %1 passaria do limite de %2 bytes por "
                                                  "chamada; restrinja o período ou os filtros")
                                       .arg(fromUtf8(method))
                                       .arg(budget.bytes));
}

// For the calls after the one that went past the batch limit. They are answered without running,
// so the client can send them again.
RpcFault batchSpent(size_t batchLimit) {
    return RpcFault(ReplyTooLarge, QStringLiteral("Lote interrompido: as respostas do lote chegaram ao limite de %1 "
                                                  "bytes por lote; esta chamada não foi executada")
                                       .arg(batchLimit));
}

class Call {
public:
    Call(const RemoteDataModuleRegistry& registry, std::string_view serverName, WorkerDatabase& db)
        : m_registry(registry), m_serverName(serverName), m_db(db) {}

    // The response text to one request object, or nullopt for a notification.
    // With refusal set, a valid request is answered with it and does not run.
    std::optional<std::string> run(const json::value& request, ReplyBudget& budget, CallRecord& record,
                                   const RpcFault* refusal = nullptr) {
        const json::object* object = request.if_object();
        // No id can be read from something that is not an object, so the answer carries a null id.
        if (!object)
            return invalid(record, QStringLiteral("Requisição inválida: esperava um objeto JSON-RPC"));
        // Boost.JSON keeps integers as integers and turns any other number into
        // a double, which would not come back as it was written (1.5 as 1.5E0,
        // 1e400 as Infinity): only integer ids are echoed, the rest refused.
        const json::value* id = object->if_contains("id");
        if (id && !id->is_string() && !id->is_int64() && !id->is_uint64() && !id->is_null())
            return invalid(record, QStringLiteral("Requisição inválida: \"id\" deve ser texto, número inteiro (sem "
                                                  "fração nem expoente) ou nulo"));
        // An absent id and a null id both give null here but differ below: the absent one makes a
        // notification, the null one is answered. The id is settled before the other members are
        // checked so that their errors can echo it.
        const json::value replyId = id ? *id : json::value(nullptr);
        const json::value* version = object->if_contains("jsonrpc");
        if (!version || !version->is_string() || version->get_string() != "2.0")
            return invalid(record, QStringLiteral("Requisição inválida: o membro \"jsonrpc\" deve ser \"2.0\""),
                           replyId);
        const json::value* method = object->if_contains("method");
        if (!method || !method->is_string())
            return invalid(record, QStringLiteral("Requisição inválida: falta \"method\" de texto"), replyId);
        record.method = std::string(m_serverName) + "." + std::string(method->get_string());

        // With a refusal the method is not even looked up, so an unknown name gets the refusal
        // too.
        std::string response = refusal ? answer(*refusal, replyId, record)
                                       : invoke(*object, method->get_string(), replyId, budget, record);
        // A notification has run and been recorded by now, failures included; only its text is
        // dropped. Malformed requests returned earlier and are answered even without an id.
        if (!id)
            return std::nullopt;
        return response;
    }

private:
    // The record gets ".?" in place of a method name, since the request did not pass validation.
    std::optional<std::string> invalid(CallRecord& record, const QString& message, const json::value& id = nullptr) {
        record.method = std::string(m_serverName) + ".?";
        return answer(RpcFault(InvalidRequest, message), id, record);
    }

    static std::string answer(const RpcFault& fault, const json::value& id, CallRecord& record) {
        // The log gets the fault's logText while the client gets its message.
        record.outcome = "erro " + std::to_string(fault.code) + ": " + fault.logText.toStdString();
        return wire::buildErrorResponse(id, fault.code, fault.message);
    }

    std::string invoke(const json::object& request, std::string_view methodName, const json::value& id,
                       ReplyBudget& budget, CallRecord& record) {
        try {
            const RemoteMethod& method = findMethod(methodName);
            DecodedArgs args = decodeArgs(method, params(request));
            // The budget is handed to the method so that it can give up early with
            // PacketLimitExceeded rather than build a reply that would be thrown away.
            MethodResult returned = method.body(args.values, m_db, budget.bytes);
            const std::string outcome = outcomeOf(returned);
            std::string response = success(id, returned, args);
            // The envelope adds bytes around the result, so the finished text is measured. With id
            // 7 and no refs it adds 55: a 980-byte result becomes 1035 and fails a budget of 1000.
            // A response of exactly the budget passes.
            if (response.size() > budget.bytes)
                throw wire::PacketLimitExceeded(budget.bytes);
            record.outcome = outcome;
            return response;
        } catch (const RpcFault& fault) {
            return answer(fault, id, record);
        } catch (const wire::PacketLimitExceeded&) {
            // Tells the batch loop about the overrun, which it could not see from the response
            // text.
            budget.exceeded = true;
            return answer(replyTooLarge(budget, methodName), id, record);
        } catch (const std::exception& e) {
            // The exception's own text goes to the log only; the client gets a general message.
            record.outcome = "erro " + std::to_string(InternalError) + ": " + e.what();
            return wire::buildErrorResponse(id, InternalError, QStringLiteral("Erro interno do servidor"));
        }
    }

    const RemoteMethod& findMethod(std::string_view methodName) const {
        if (methodName.starts_with("rpc.") && methodName != RemoteDataModule::kPingMethod)
            if (const RemoteDataModule* system = m_registry.find(RemoteDataModule::kSystemModule))
                if (const RemoteMethod* method = system->findMethod(methodName))
                    return *method;
        const RemoteDataModule* module = m_registry.find(m_serverName);
        if (!module)
            throw RpcFault(
                MethodNotFound,
                QStringLiteral("Objeto de servidor desconhecido: %1").arg(quotedValue(fromUtf8(m_serverName))));
        const RemoteMethod* method = module->findMethod(methodName);
        if (!method)
            throw RpcFault(MethodNotFound, QStringLiteral("Método desconhecido: %1 em %2")
                                               .arg(quotedValue(fromUtf8(methodName)), fromUtf8(m_serverName)));
        return *method;
    }

    // Missing "params" counts as an empty list, so a method without arguments can be called either
    // way. The static array gives the returned reference something lasting to point to. A null is
    // not a missing member and is refused.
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
        if (returned.bare)
            return "{\"jsonrpc\":\"2.0\",\"id\":" + json::serialize(id) +
                   ",\"result\":" + json::serialize(returned.value) + "}";
        json::object refs;
        for (size_t i = 0; i < args.values.size(); ++i)
            if (args.byRef[i] && args.values[i] != args.sent[i])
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

// For faults of the body as a whole: one record under the bare server name, and a null id because
// no single request is being answered.
JsonRpcDispatcher::Result requestError(std::string_view serverName, int code, const QString& message) {
    JsonRpcDispatcher::Result result;
    result.calls.push_back({std::string(serverName), "erro " + std::to_string(code) + ": " + message.toStdString()});
    result.body = wire::buildErrorResponse(nullptr, code, message);
    return result;
}

}  // namespace

JsonRpcDispatcher::Result JsonRpcDispatcher::dispatch(std::string_view serverName, std::string_view body,
                                                      WorkerDatabase& db, const CallCancellation* cancellation) const {
    boost::system::error_code ec;
    json::parse_options options;
    // Nesting deeper than this comes back as a parse error.
    options.max_depth = kMaxDepth;
    const json::value request = json::parse(body, ec, {}, options);
    if (ec)
        return requestError(serverName, ParseError,
                            QStringLiteral("JSON inválido: %1").arg(QString::fromStdString(ec.message())));

    Result result;
    // The client left before anything ran: the record says so and no response is set.
    if (isCancelled(cancellation)) {
        result.calls.push_back({std::string(serverName), kAbandoned});
        return result;
    }
    Call call(m_registry, serverName, db);
    // Adds one record per request run, notifications included. A call cancelled while running is
    // recorded as abandoned even if it finished.
    const auto runOne = [&](const json::value& element, ReplyBudget& budget, const RpcFault* refusal) {
        CallRecord record;
        std::optional<std::string> response = call.run(element, budget, record, refusal);
        if (isCancelled(cancellation))
            record.outcome = kAbandoned;
        result.calls.push_back(std::move(record));
        return response;
    };
    if (!request.is_array()) {
        // batchLimit stays 0, so an overrun is reported against the per-call limit.
        ReplyBudget budget{m_limits.maxReplyBytes};
        result.body = runOne(request, budget, nullptr);
        return result;
    }

    const json::array& batch = request.get_array();
    if (batch.empty())
        return requestError(serverName, InvalidRequest, QStringLiteral("Requisição inválida: lote vazio"));
    if (batch.size() > m_limits.maxBatchCalls)
        return requestError(
            serverName, InvalidRequest,
            QStringLiteral("Requisição inválida: lote com mais de %1 chamadas").arg(m_limits.maxBatchCalls));
    std::string responses;
    std::optional<RpcFault> spent;
    for (const json::value& element : batch) {
        // The calls not reached get no record; responses already gathered are still returned.
        if (isCancelled(cancellation))
            break;
        // The min keeps the unsigned subtraction from wrapping: error answers are added whatever
        // their size, so the text can pass the limit. With a limit of 1000 and 1100 bytes
        // gathered, 0 are left.
        const size_t batchLeft = m_limits.maxBatchReplyBytes - std::min(responses.size(), m_limits.maxBatchReplyBytes);
        ReplyBudget budget{m_limits.maxReplyBytes};
        // With 400 bytes per call, 1000 per batch and 700 gathered, 300 are left and the batch
        // limit binds. At 600 gathered the two are equal and the per-call limit is used.
        if (batchLeft < m_limits.maxReplyBytes)
            budget = {batchLeft, m_limits.maxBatchReplyBytes};
        // The first response opens the list with "[" and later ones follow a comma; a notification
        // adds nothing.
        if (const std::optional<std::string> response = runOne(element, budget, spent ? &*spent : nullptr))
            responses += (responses.empty() ? "[" : ",") + *response;
        // Only an overrun of the batch's share ends the batch. A call past its own limit gets its
        // error and the next ones still run.
        if (budget.exceeded && budget.batchLimit > 0)
            spent = batchSpent(budget.batchLimit);
    }
    // Stays unset when the batch held only notifications, since an empty list is not a valid
    // answer.
    if (!responses.empty())
        result.body = responses + "]";
    return result;
}
