#pragma once

#include <QString>

#include <boost/json/object.hpp>

#include <optional>
#include <string>

#include "platform/widgets/SignInSession.h"

// The reply to one of the server's own sign-in methods (rpc.login, rpc.renew,
// rpc.whoami), whose result is a plain JSON object rather than a module's
// reply envelope. An HTTP 401 carries a JSON-RPC error saying why.
struct SystemReply {
    unsigned status = 0;
    std::optional<boost::json::object> result;
    int errorCode = 0;
    QString errorMessage;

    // Throws std::runtime_error (Portuguese) when the body is no JSON-RPC reply.
    static SystemReply parse(unsigned status, const std::string& body);

    bool unauthorized() const { return status == 401; }
    // The grant that rpc.login and rpc.renew give; throws std::runtime_error
    // when a member is missing or of another kind.
    SignInSession::Grant grant() const;
};
