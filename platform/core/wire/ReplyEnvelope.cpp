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

std::string okEnvelopeText(const std::string& packetText) {
    return "{\"ok\":true,\"data\":[" + packetText + "]}";
}

json::object errorEnvelope(const QString& message) {
    json::object envelope;
    envelope["ok"] = false;
    envelope["error"] = toJsonString(message);
    return envelope;
}

}  // namespace wire
