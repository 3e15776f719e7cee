#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/core/OleVariant.h"

// JSON-RPC 2.0 messages as the client writes and reads them. Arguments are
// positional; a by-reference argument travels as {"$ref": v} and its value
// after the call comes back in result.refs under its 0-based position.
namespace wire {

namespace RpcErrorCode {
inline constexpr int ParseError = -32700;
inline constexpr int InvalidRequest = -32600;
inline constexpr int MethodNotFound = -32601;
inline constexpr int InvalidParams = -32602;
inline constexpr int InternalError = -32603;
inline constexpr int ServerBusy = -32000;
inline constexpr int ReplyTooLarge = -32001;  // the reply would pass the server's byte budget
}  // namespace RpcErrorCode

struct RpcArg {
    QVariant value;
    bool byRef = false;
};

// The request text; throws ValueError when an argument has no wire form.
std::string buildRequest(std::string_view method, const QList<RpcArg>& args, std::int64_t id);

struct RpcError {
    int code = 0;
    QString message;
};

struct RpcReply {
    std::int64_t id = 0;
    std::optional<RpcError> error;  // set: the call failed and the rest is empty
    // A scalar return as its typed value; an object or array (the reply
    // envelope) as a JsonDocumentRef into the parsed reply, never copied.
    OleVariant returnValue;
    QMap<int, QVariant> refs;  // by-reference values after the call, by argument position
};

// A reply that is not a JSON-RPC 2.0 response of the expected shape.
struct ProtocolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses a response to one request; throws ProtocolError saying what is wrong.
RpcReply parseReply(std::string_view body);

// An error response text (used by the server and by test servers).
std::string buildErrorResponse(const boost::json::value& id, int code, const QString& message);

}  // namespace wire
