#pragma once

#include <QMetaType>
#include <QString>

#include <boost/json/object.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/wire/TDataPacket.h"

// The reply envelope of a remote method, the value CheckResultServ tests:
// {"ok": true, "data": [packet, ...]} or {"ok": false, "error": "<message>"}.
namespace wire {

boost::json::object okEnvelope(boost::json::object packet);
// The same around a packet's JSON text (PacketWriter::takeText), without a
// parse; written in the packet's own buffer.
std::string okEnvelopeText(std::string packetText);
boost::json::object errorEnvelope(const QString& message);

// An envelope as the client reads it (ReplyDecoder): what its members were,
// each packet of "data" already decoded into columns. Judging it is
// CheckResultServ's part.
struct ReplyEnvelope {
    bool isObject = false;              // false: the value was a list
    std::optional<bool> ok;             // "ok" when it is true or false
    std::optional<QString> error;       // "error" when it is a text
    bool dataIsList = false;            // "data" is a list
    std::vector<DataPacketRef> tables;  // per entry of "data"; null where the entry is no object
    QString fault;                      // what else is wrong with it, e.g. a member given twice
};

}  // namespace wire

// An envelope travels inside an OleVariant as a shared, read-only reference.
using ReplyEnvelopeRef = std::shared_ptr<const wire::ReplyEnvelope>;
Q_DECLARE_METATYPE(ReplyEnvelopeRef)

inline const wire::ReplyEnvelope* envelopeOf(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<ReplyEnvelopeRef>()
               ? static_cast<const ReplyEnvelopeRef*>(value.constData())->get()
               : nullptr;
}
inline QVariant toOleVariant(ReplyEnvelopeRef envelope) { return QVariant::fromValue(std::move(envelope)); }
