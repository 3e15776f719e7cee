#pragma once

#include <stdexcept>

#include "host/HostExport.h"
#include "platform/core/OleVariant.h"

// An application-server reply that cannot be used: an error envelope (the
// server's message), or a reply that is not an envelope at all.
class HOST_EXPORT EServerReplyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Tests a remote method's reply, the envelope {"ok": true, "data": [packet,
// ...]} or {"ok": false, "error": "<message>"} (docs/protocol.md), decoded as
// the call gives it (ReplyEnvelopeRef) or as JSON text, and gives the packet
// at tableIndex of "data", decoded into columns (DataPacketRef).
// raiseOnError true: an error envelope throws EServerReplyError with the
// server's message; false: it gives a null variant. A reply that is not an
// envelope, or an index outside "data", or an entry that is not a packet
// object, always throws EServerReplyError ("Resposta inválida do servidor:
// ...").
HOST_EXPORT OleVariant CheckResultServ(const OleVariant& reply, bool raiseOnError, int tableIndex);
