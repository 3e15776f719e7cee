/*
 * Writes outgoing JSON-RPC messages as boost::json trees serialized to text. Argument values pass
 * through toJson, whose ValueError leaves buildRequest before any text exists.
 */
#include "platform/core/wire/JsonRpc.h"

#include "platform/core/wire/RpcValue.h"

#include <boost/json.hpp>

namespace wire {

namespace json = boost::json;

std::string buildRequest(std::string_view method, const QList<RpcArg>& args, std::int64_t id) {
    json::array params;
    params.reserve(static_cast<size_t>(args.size()));
    // Order is kept because the index is the argument's identity: 5 and a by-reference "a" become
    // [5,{"$ref":"a"}].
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

// The id is echoed as any JSON value; parseReply accepts null and reports it as 0.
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

}  // namespace wire
