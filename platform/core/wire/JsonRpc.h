#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <boost/json/value.hpp>

#include <cstdint>
#include <string>
#include <string_view>

// JSON-RPC 2.0 messages as the client writes them (ReplyDecoder.h reads the
// responses). Arguments are positional; a by-reference argument travels as
// {"$ref": v} and its value after the call comes back in result.refs under its
// 0-based position.
namespace wire {

namespace RpcErrorCode {
inline constexpr int ParseError = -32700;
inline constexpr int InvalidRequest = -32600;
inline constexpr int MethodNotFound = -32601;
inline constexpr int InvalidParams = -32602;
inline constexpr int InternalError = -32603;
inline constexpr int ServerBusy = -32000;
inline constexpr int ReplyTooLarge = -32001;  // the reply would pass the server's byte budget
// Sign-in. A call refused for want of a valid token comes with HTTP 401, which
// tells it apart from ReplyTooLarge.
inline constexpr int SignInRequired = -32001;
inline constexpr int BadCredentials = -32003;
inline constexpr int SignInThrottled = -32004;
}  // namespace RpcErrorCode

struct RpcArg {
    QVariant value;
    bool byRef = false;
};

// The request text; throws ValueError when an argument has no wire form.
std::string buildRequest(std::string_view method, const QList<RpcArg>& args, std::int64_t id);

// An error response text (used by the server and by test servers).
std::string buildErrorResponse(const boost::json::value& id, int code, const QString& message);

}  // namespace wire
