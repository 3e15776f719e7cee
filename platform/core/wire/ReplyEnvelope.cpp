/*
 * Builds the two reply envelopes a server sends, success around one packet, as a tree or as text,
 * and failure with a message.
 */
#include "platform/core/wire/ReplyEnvelope.h"

#include "platform/core/wire/RpcValue.h"

#include <boost/json.hpp>

namespace wire {

namespace json = boost::json;

json::object okEnvelope(json::object packet) {
    json::array data;
    data.emplace_back(std::move(packet));
    json::object envelope;
    envelope["ok"] = true;
    envelope["data"] = std::move(data);
    return envelope;
}

// The text is spliced in unchecked, so packetText must be one complete JSON object: {"rows":[]}
// becomes {"ok":true,"data":[{"rows":[]}]}.
std::string okEnvelopeText(std::string packetText) {
    packetText.insert(0, "{\"ok\":true,\"data\":[");
    packetText += "]}";
    return packetText;
}

json::object errorEnvelope(const QString& message) {
    json::object envelope;
    envelope["ok"] = false;
    envelope["error"] = toJsonString(message);
    return envelope;
}

}  // namespace wire
