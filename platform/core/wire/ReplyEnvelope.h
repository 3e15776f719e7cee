#pragma once

#include <QString>

#include <boost/json/object.hpp>

// The reply envelope of a remote method, the value CheckResultServ tests:
// {"ok": true, "data": [packet, ...]} or {"ok": false, "error": "<message>"}.
namespace wire {

boost::json::object okEnvelope(boost::json::object packet);
boost::json::object errorEnvelope(const QString& message);

}  // namespace wire
