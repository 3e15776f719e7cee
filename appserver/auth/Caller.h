#pragma once

#include <QString>

#include <optional>
#include <string>

#include "appserver/auth/AccessGrants.h"
#include "appserver/auth/TokenSigner.h"

// Who a call runs for, as the connection established it: the methods read it
// from their worker's database session (WorkerDatabase::caller) and limit
// their rows to its grants; the module's own arguments never carry it.
struct Caller {
    std::string peer;                    // "address:port", for the log
    std::string source;                  // the address alone: sign-in attempts are counted per source
    QString user;                        // empty: nobody signed in
    AccessGrants access;                 // what the call may read
    std::optional<TokenIdentity> token;  // the valid token the call came with

    // A server without sign-in (--insecure), and tools that drive the methods directly.
    static Caller unrestricted(std::string peer = {}, std::string source = {}) {
        return {std::move(peer), std::move(source), {}, AccessGrants::everything(), {}};
    }
    // Before sign-in: only the sign-in calls and rpc.ping get this far.
    static Caller anonymous(std::string peer, std::string source) {
        return {std::move(peer), std::move(source), {}, {}, {}};
    }
};
