#pragma once

#include <QString>

#include <boost/json/object.hpp>

#include <string>

// The reply envelope of a remote method, the value CheckResultServ tests:
// {"ok": true, "data": [packet, ...]} or {"ok": false, "error": "<message>"}.
namespace wire {

boost::json::object okEnvelope(boost::json::object packet);
// The same around a packet's JSON text (PacketWriter::takeText), without a
// parse; written in the packet's own buffer.
std::string okEnvelopeText(std::string packetText);
boost::json::object errorEnvelope(const QString& message);

}  // namespace wire
