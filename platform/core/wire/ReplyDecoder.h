#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

#include "platform/core/OleVariant.h"
#include "platform/core/wire/ReplyEnvelope.h"

// Reading a JSON-RPC 2.0 response in one streaming pass, with no tree: the
// frame is checked, by-reference values are read as typed values, and a
// returned envelope's packets are decoded straight into columns.
namespace wire {

struct RpcError {
    int code = 0;
    QString message;
};

struct RpcReply {
    std::int64_t id = 0;
    std::optional<RpcError> error;  // set: the call failed and the rest is empty
    // A scalar return as its typed value; an object or a list (the reply
    // envelope) as a ReplyEnvelopeRef.
    OleVariant returnValue;
    QMap<int, QVariant> refs;  // by-reference values after the call, by argument position
};

// A reply that is not a JSON-RPC 2.0 response of the expected shape.
struct ProtocolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses a response to one request, given in pieces as it arrived; throws
// ProtocolError saying what is wrong.
RpcReply parseReply(std::span<const std::string_view> pieces);
inline RpcReply parseReply(std::string_view body) { return parseReply(std::span<const std::string_view>(&body, 1)); }

// Reads a reply envelope on its own (a method's return value as JSON text).
// Text that is not JSON gives nullptr and *error says why.
ReplyEnvelopeRef parseEnvelope(std::string_view text, QString* error);

}  // namespace wire
